#include "platform/system/SystemDisplay.h"
#include "platform/web/WebBackend.h"
#include "platform/web/WebFonts.h"

namespace korvenel {

std::unique_ptr<TDisplay> OpenSystemDisplay(std::string& Error) {
  return OpenWebDisplay(Error);
}

std::unique_ptr<TFontEngine> MakeSystemFonts() {
  return MakeWebFonts();
}

// The page's runtime has no descriptors to take the standard streams' places: they go to the
// browser's console.
void PrepareStandardStreams() {}

// The page has no program file, and emscripten's argv[0] is a placeholder: the program is the
// script the page loads, korvenel.js.
std::string SystemProgramPath(const char* Argument) {
  (void)Argument;
  return "korvenel";
}

}  // namespace korvenel
