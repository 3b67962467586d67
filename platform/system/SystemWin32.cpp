/*
 * Binds the system entry points to Win32 windows and GDI text.
 */
#include "platform/system/SystemDisplay.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Fonts.h"

namespace korvenel {

std::unique_ptr<TDisplay> OpenSystemDisplay(std::string& Error) {
  return OpenWin32Display(Error);
}

std::unique_ptr<TFontEngine> MakeSystemFonts() {
  return MakeGdiFonts();
}

void PrepareStandardStreams() {}

std::string SystemProgramPath(const char* Argument) {
  std::string path = Win32ProgramPath();
  // Argument is read only when the path is empty, and must not be null then.
  return path.empty() ? std::string(Argument) : path;
}

}  // namespace korvenel
