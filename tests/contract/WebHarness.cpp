// The display contract in a page of headless Chromium (tests/browser_runner.py): the probe
// (tests/support/WebProbe.js) dispatches to the window's canvas the events the browser makes
// for the user's input, and reads its pixels back from the canvas, on the browser's thread.

#include <cmath>
#include <memory>
#include <string>

#include "platform/web/WebBackend.h"
#include "tests/contract/DisplayContract.h"
#include "tests/support/WebProbe.h"

namespace korvenel {
namespace {

// KeyboardEvent.key of the program's keys; the mark is a key no case sends.
const char* KeyNameOf(TKey Key) {
  switch (Key) {
    case TKey::Space:
      return " ";
    case TKey::Enter:
      return "Enter";
    case TKey::Tab:
      return "Tab";
    case TKey::Escape:
      return "Escape";
    default:
      return "a";
  }
}
constexpr const char* MarkKey = "F20";

class TWebHarness : public TDisplayHarness {
 public:
  std::unique_ptr<TDisplay> Open(std::string& Error) override { return OpenWebDisplay(Error); }
  // The canvas is the one the probe finds by its id.
  void WindowCreated(TDisplay&, const TWindowParams&) override {}
  // The canvas is shown and takes the keyboard at once; what that gave (its paint, its focus)
  // is taken up to the mark.
  void Show(TDisplay& Display) override {
    Display.ShowWindow();
    SendMark();
    while (!IsMark(Display.WaitEvent())) {
    }
  }
  // The viewport in device pixels.
  TSize ScreenSize() override {
    int32_t viewport[3] = {};
    ProbeViewport(viewport);
    const double scale = viewport[2] / 1000.0;
    return {static_cast<int32_t>(std::lround(viewport[0] * scale)),
            static_cast<int32_t>(std::lround(viewport[1] * scale))};
  }
  std::vector<TPixel> Pixels(TSize Client) override {
    std::vector<TPixel> pixels(static_cast<size_t>(Client.Width) * Client.Height);
    ProbeCanvasPixels(pixels.data(), Client.Width, Client.Height);
    return pixels;
  }

  // A page has no close box, loses its window only whole (hidden and shown again), and places
  // pointer input by the canvas's box on the page, which a hidden canvas does not have.
  std::string Lacks(TAbility Ability) override {
    switch (Ability) {
      case TAbility::Close:
        return "a page has no close box";
      case TAbility::LoseAnArea:
        return "a page loses its window only whole, when it is shown again";
      case TAbility::InputWhileHidden:
        return "a hidden canvas has no place on the page for the pointer";
    }
    return "";
  }

  void SendButton(bool Press, TPoint At) override {
    EXPECT_TRUE(ProbePointer(Press ? "pointerdown" : "pointerup", At.X, At.Y, 0));
  }
  void SendMotion(TPoint At) override { EXPECT_TRUE(ProbePointer("pointermove", At.X, At.Y, -1)); }
  void SendKey(TKey Key, bool Press) override {
    ProbeKey(Press ? "keydown" : "keyup", KeyNameOf(Key));
  }
  void SendFocus(bool In) override { ProbeFocus(In ? 1 : 0); }
  void SendClose() override { ADD_FAILURE() << "a page has no close box"; }
  void SendExpose(std::span<const TRect> Areas) override {
    int32_t canvas[8] = {};
    ProbeCanvas(canvas);
    if (Areas.size() != 1 || Areas[0] != TRect{0, 0, canvas[1], canvas[2]})
      ADD_FAILURE() << "a page loses its window only whole";
    ProbeShownAgain();
  }
  // The browser's thread dispatches each event as the call for it comes, whichever thread
  // makes it, and its listener posts it before the call returns.
  void SendMark() override { ProbeKey("keyup", MarkKey); }
  void SendMarkFromAnyThread() override { SendMark(); }
};

std::unique_ptr<TDisplayHarness> MakeHarness() {
  return std::make_unique<TWebHarness>();
}

INSTANTIATE_TEST_SUITE_P(Web, DisplayContractTest,
                         ::testing::Values(TContractBackend{"Web", &MakeHarness}));

}  // namespace
}  // namespace korvenel
