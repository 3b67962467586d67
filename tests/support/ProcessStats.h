#pragma once

#include <chrono>
#include <cstdint>

namespace korvenel {

// The number of threads the calling process has now. Not under emscripten, whose runtimes
// (a page's workers, node's) do not say.
int ThreadCount();

// The calling process's resident memory (its working set on Windows) in bytes, or -1 where
// the system does not say.
int64_t ResidentBytes();

// The processor time that the thread which made the object has used, readable from any thread
// while that one runs: a thread that sleeps in a blocking call uses none.
class TThreadTime {
 public:
  TThreadTime();
  ~TThreadTime();
  TThreadTime(const TThreadTime&) = delete;
  TThreadTime& operator=(const TThreadTime&) = delete;

  std::chrono::microseconds Used() const;
  // False where the system keeps no processor time per thread (a page's workers and node's,
  // under emscripten): Used is then always zero.
  static bool Known();

 private:
  // The system's name for the thread's clock (a clock id, a thread handle); none under
  // emscripten.
  [[maybe_unused]] int64_t FClock;
};

}  // namespace korvenel
