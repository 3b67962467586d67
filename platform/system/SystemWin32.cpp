#include <new>

#include "platform/forms/Application.h"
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
  return path.empty() ? std::string(Argument) : path;
}

// A box that cannot be made for want of memory leaves the line on standard error alone.
void ShowSystemFatalError(const std::string& ProgramPath, const std::string& Message) {
  try {
    ShowWin32ErrorBox(TitleFromExecutable(ProgramPath), Message);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace korvenel
