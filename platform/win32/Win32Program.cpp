#include "platform/win32/Win32Backend.h"
#include "platform/win32/WinApi.h"

namespace korvenel {

// A path may be longer than MAX_PATH; a buffer too small is filled to its end, so the call is
// made again with a larger one, up to the longest path the system has.
std::string Win32ProgramPath() {
  constexpr size_t longestPath = 32768;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    if (path.size() >= longestPath) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace korvenel
