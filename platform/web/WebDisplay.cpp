#include "platform/web/WebDisplay.h"

#include "platform/web/WebBackend.h"
#include "platform/web/WebFonts.h"
#include "platform/web/WebPage.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TDisplay> OpenWebDisplay(std::string& Error) {
  if (!KorvenelPageExists()) {
    Error = "no web page to show the window in (run the program in a browser)";
    return nullptr;
  }
  return std::make_unique<TWebDisplay>();
}

void ShowWebFatalError(const std::string& Title, const std::string& Message) {
  if (!KorvenelPageExists()) return;
  KorvenelPageFatal((Title + ": " + Message).c_str());
}

TWebDisplay::TWebDisplay() : FFonts(MakeWebFonts()) {}

TWebDisplay::~TWebDisplay() {
  DestroyWindow();
}

// ---------------------------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------------------------

TSize TWebDisplay::ScreenSize() {
  int32_t size[2] = {0, 0};
  KorvenelPageScreen(size);
  return {size[0], size[1]};
}

int32_t TWebDisplay::PixelsPerInch() {
  return KorvenelPageDensity();
}

void TWebDisplay::ShowFatalError(const std::string& Title, const std::string& Message) {
  ShowWebFatalError(Title, Message);
}

}  // namespace korvenel
