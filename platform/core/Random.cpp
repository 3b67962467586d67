#include "platform/core/Random.h"

#include <chrono>
#include <random>

namespace korvenel {

namespace {

std::mt19937& Generator() {
  static std::mt19937 engine;
  return engine;
}

}  // namespace

void Randomize() {
  // The clock's full resolution goes into the seed, so two data sets made within the same
  // millisecond still differ.
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
  Generator().seed(seed);
}

int32_t Random(int32_t Range) {
  if (Range <= 0) return 0;
  return std::uniform_int_distribution<int32_t>(0, Range - 1)(Generator());
}

}  // namespace korvenel
