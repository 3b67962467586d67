#include "platform/win32/WinApi.h"
#include "tests/support/ProcessStats.h"
// After <windows.h>, which these two need and do not include themselves.
#include <psapi.h>
#include <tlhelp32.h>

namespace korvenel {

int ThreadCount() {
  // The snapshot lists the threads of every process; those of this one are counted.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

int64_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<int64_t>(counters.WorkingSetSize);
}

// A handle of its own to the thread, since GetCurrentThread's stands for whichever thread asks.
TThreadTime::TThreadTime() {
  HANDLE thread = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  FClock = reinterpret_cast<intptr_t>(thread);
}

TThreadTime::~TThreadTime() {
  if (FClock) CloseHandle(reinterpret_cast<HANDLE>(FClock));
}

// Kernel and user time, in the system's units of 100 ns.
std::chrono::microseconds TThreadTime::Used() const {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(reinterpret_cast<HANDLE>(FClock), &created, &ended, &kernel, &user))
    return {};
  const auto units = [](const FILETIME& T) {
    return (static_cast<int64_t>(T.dwHighDateTime) << 32) | T.dwLowDateTime;
  };
  return std::chrono::microseconds((units(kernel) + units(user)) / 10);
}

bool TThreadTime::Known() {
  return true;
}

}  // namespace korvenel
