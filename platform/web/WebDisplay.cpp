/*
 * Opens the display of a web page, if there is one, and asks the page for its size and density at
 * each call, keeping no copy.
 */
#include "platform/web/WebDisplay.h"

#include "platform/core/UserMessages.h"
#include "platform/web/WebBackend.h"
#include "platform/web/WebFonts.h"
#include "platform/web/WebPage.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

namespace {

// The web page's fatal-error hook: the line in the page's error element.
void ShowFatalErrorInPage(const std::string& Line) {
  KorvenelPageError(Line.c_str());
}

}  // namespace

std::unique_ptr<TDisplay> OpenWebDisplay(std::string& Error) {
  // This check comes before the hook is set, since the hook writes into the page: without a page
  // the earlier way of showing fatal errors stays.
  if (!KorvenelPageExists()) {
    Error = "no web page to show the window in (run the program in a browser)";
    return nullptr;
  }
  SetFatalErrorHook(ShowFatalErrorInPage);
  return std::make_unique<TWebDisplay>();
}

TWebDisplay::TWebDisplay() : FFonts(MakeWebFonts()) {}

TWebDisplay::~TWebDisplay() {
  // Members are destroyed after this body, so the window goes while the event queue that the
  // page's listeners post to still exists.
  DestroyWindow();
}

// ---------------------------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------------------------

TSize TWebDisplay::ScreenSize() {
  // Width, then height; both stay 0 unless the page writes them.
  int32_t size[2] = {0, 0};
  KorvenelPageScreen(size);
  return {size[0], size[1]};
}

int32_t TWebDisplay::PixelsPerInch() {
  return KorvenelPageDensity();
}

}  // namespace korvenel
