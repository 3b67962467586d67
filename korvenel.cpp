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
    // Only a layout resource that does not fit its form gets here: a fault of the build.
    std::fprintf(stderr, "korvenel: %s\n", failure.what());
    return 1;
  }
  return 0;
}
