#include "tests/support/ProcessStats.h"

namespace korvenel {

// A page's workers and node's threads have no processor clock of their own, and the runtime
// reports no resident memory.

int64_t ResidentBytes() {
  return -1;
}

TThreadTime::TThreadTime() : FClock(0) {}

TThreadTime::~TThreadTime() = default;

std::chrono::microseconds TThreadTime::Used() const {
  return {};
}

bool TThreadTime::Known() {
  return false;
}

}  // namespace korvenel
