// Korvenel: three sorting algorithms racing side by side, every exchange drawn live.

#include <cstdio>
#include <exception>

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

}  // namespace

}  // namespace korvenel

int main(int argc, char** argv) {
  using namespace korvenel;
#ifndef _WIN32
  OpenClosedStandardStreams();
#endif
  const char* path = argc > 0 ? argv[0] : "korvenel";
  std::string error;
  std::unique_ptr<TDisplay> display = OpenSystemDisplay(error);
  if (!display) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  try {
    TApplication application(std::move(display), path);
    const TIconImage icon = LoadIconImage(MAINICONBytes());
    application.Icon = &icon;
    application.CreateForm(ThreadSortForm);
    application.Run();
  } catch (const std::exception& failure) {
    // A layout resource that does not fit its form (a fault of the build) or memory running
    // out gets here.
    std::fprintf(stderr, "korvenel: %s\n", FailureText(failure).c_str());
    return 1;
  }
  return 0;
}
