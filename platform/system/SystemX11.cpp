/*
 * Binds the system entry points to X11 windows and FreeType text.
 */
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/system/SystemDisplay.h"
#include "platform/x11/X11Backend.h"

namespace korvenel {

std::unique_ptr<TDisplay> OpenSystemDisplay(std::string& Error) {
  return OpenX11Display(Error);
}

std::unique_ptr<TFontEngine> MakeSystemFonts() {
  return MakeFreeTypeFonts();
}

void PrepareStandardStreams() {
  OpenClosedStandardStreams();
}

std::string SystemProgramPath(const char* Argument) {
  // Building the string needs a non-null Argument; its bytes pass through unchanged.
  return Argument;
}

}  // namespace korvenel
