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

// Owned by no window: the program's own are gone or were never made. Brought to the front,
// since nothing else of the program may be there for the user to find it by.
bool ShowWin32ErrorBox(const std::string& Title, const std::string& Message) {
  return MessageBoxW(nullptr, Widen(Message).c_str(), Widen(Title).c_str(),
                     MB_OK | MB_ICONERROR | MB_SETFOREGROUND) > 0;
}

}  // namespace korvenel
