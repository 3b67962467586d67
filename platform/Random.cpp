#include "platform/Random.h"

#include <chrono>
#include <random>

namespace korvenel {

namespace {

std::mt19937& Generator() {
  static std::mt19937 Engine;
  return Engine;
}

}  // namespace

void Randomize() {
  // The clock's full resolution goes into the seed, so two data sets made within the same
  // millisecond still differ.
  const auto Ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq Seed{static_cast<uint32_t>(Ticks), static_cast<uint32_t>(Ticks >> 32)};
  Generator().seed(Seed);
}

int32_t Random(int32_t Range) {
  if (Range <= 0) return 0;
  return std::uniform_int_distribution<int32_t>(0, Range - 1)(Generator());
}

}  // namespace korvenel
