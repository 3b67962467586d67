/*
 * Reads the calling process's thread count and resident memory from Linux's /proc files.
 */
#include "tests/support/ProcessStats.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvenel {

int ThreadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word != "VmRSS:") continue;
    int64_t kib = 0;
    status >> kib;
    // The kernel gives the figure in units of 1024 bytes, so 2000 becomes 2048000.
    return kib * 1024;
  }
  return -1;
}

}  // namespace korvenel
