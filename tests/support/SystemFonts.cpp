#include "tests/support/SystemFonts.h"

#ifdef _WIN32
#include "platform/win32/Win32Fonts.h"
#else
#include "platform/x11/X11Fonts.h"
#endif

namespace korvenel::testing {

std::unique_ptr<TFontEngine> MakeSystemFonts() {
#ifdef _WIN32
  return MakeGdiFonts();
#else
  return MakeFreeTypeFonts();
#endif
}

}  // namespace korvenel::testing
