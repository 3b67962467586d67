/*
 * Reads the process's figures from /proc, and a thread's processor time from a clock whose id the
 * constructor keeps for Used.
 */
#include "tests/support/ProcessStats.h"

#include <pthread.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvenel {

int ThreadCount() {
  // The directory has one entry per thread.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word != "VmRSS:") continue;
    // The figure after VmRSS: is in units of 1024 bytes, so 3 gives 3072.
    int64_t kib = 0;
    status >> kib;
    return kib * 1024;
  }
  return -1;
}

TThreadTime::TThreadTime() {
  clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
  // Replaces the constant, which would mean whichever thread calls Used, with an id for this
  // thread.
  pthread_getcpuclockid(pthread_self(), &clock);
  FClock = clock;
}

TThreadTime::~TThreadTime() = default;

std::chrono::microseconds TThreadTime::Used() const {
  timespec used{};
  clock_gettime(static_cast<clockid_t>(FClock), &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::microseconds(used.tv_nsec / 1000);
}

bool TThreadTime::Known() {
  return true;
}

}  // namespace korvenel
