#pragma once

#include <cstdint>

namespace korvenel {

// The number of threads the calling process has now.
int ThreadCount();

// The calling process's resident memory (its working set on Windows) in bytes, or -1 where
// the system does not say.
int64_t ResidentBytes();

}  // namespace korvenel
