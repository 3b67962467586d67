// Korvenel: three sorting algorithms racing side by side, every exchange drawn live.

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "platform/core/Resource.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Icon.h"
#include "window/ThSort.h"

// The program picks its display backend; the layers above know none of them.
#ifdef _WIN32
#include "platform/win32/Win32Backend.h"
#else
#include "platform/x11/X11Backend.h"
#endif

namespace korvenel {

KORVENEL_RESOURCE(MAINICON)

namespace {

std::unique_ptr<TDisplay> OpenSystemDisplay(std::string& Error) {
#ifdef _WIN32
  return OpenWin32Display(Error);
#else
  return OpenX11Display(Error);
#endif
}

// The program file's path, which gives the application's title. Windows hands main its
// arguments in the ANSI code page, which cannot spell every file name; the wide one can.
std::string SystemProgramPath(const char* Argument) {
#ifdef _WIN32
  std::string path = Win32ProgramPath();
  if (!path.empty()) return path;
#endif
  return Argument;
}

// Shows a fatal error beside the line on standard error where the system may have started the
// program without a console: on Windows in a box, captioned with the application's title. A
// box that cannot be made for want of memory leaves the line alone.
void ShowFatalError(const std::string& Path, const std::string& Message) {
#ifdef _WIN32
  try {
    ShowWin32ErrorBox(TitleFromExecutable(Path), Message);
  } catch (const std::bad_alloc&) {
  }
#else
  (void)Path;
  (void)Message;
#endif
}

}  // namespace

}  // namespace korvenel

int main(int argc, char** argv) {
  using namespace korvenel;
#ifndef _WIN32
  OpenClosedStandardStreams();
#endif
  const std::string path = SystemProgramPath(argc > 0 ? argv[0] : "korvenel");
  std::string error;
  std::unique_ptr<TDisplay> display = OpenSystemDisplay(error);
  if (!display) {
    std::fprintf(stderr, "%s\n", error.c_str());
    ShowFatalError(path, error);
    return 1;
  }
  try {
    TApplication application(std::move(display), path);
    const TIconImage icon = LoadIconImage(MAINICONBytes());
    application.Icon = &icon;
    application.CreateForm(ThreadSortForm);
    application.Run();
  } catch (const std::exception& failure) {
    // A layout text that does not fit its form (a fault of the build) or memory running
    // out gets here.
    const std::string message = FailureText(failure);
    std::fprintf(stderr, "korvenel: %s\n", message.c_str());
    ShowFatalError(path, message);
    return 1;
  }
  return 0;
}
