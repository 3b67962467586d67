// The display contract on a real X server (scripts/with-xserver starts one, with openbox, for
// each case): a second client, TX11Probe, sends the window its events as the server or the
// window manager would, and reads its pixels back from the server.

#include <chrono>
#include <memory>
#include <string>

#include "platform/x11/X11Backend.h"
#include "tests/contract/DisplayContract.h"
#include "tests/support/Events.h"
#include "tests/support/WakeAtDeadline.h"
#include "tests/support/X11Probe.h"

namespace korvenel {
namespace {

using TKind = TDisplayEvent::TKind;

// The X key symbols sent for the program's keys; the mark is a key no case sends.
const char* KeySymbolOf(TKey Key) {
  switch (Key) {
    case TKey::Space:
      return "space";
    case TKey::Enter:
      return "Return";
    case TKey::Tab:
      return "Tab";
    case TKey::Escape:
      return "Escape";
    default:
      return "a";
  }
}
constexpr const char* MarkSymbol = "F20";

class TX11Harness : public TDisplayHarness {
 public:
  // The mark from another thread goes over a connection of its own.
  std::unique_ptr<TDisplay> Open(std::string& Error) override {
    std::unique_ptr<TDisplay> display = OpenX11Display(Error);
    FProbe = TX11Probe::Open();
    FMarkProbe = TX11Probe::Open();
    if (display && (!FProbe || !FMarkProbe)) {
      Error = "the probe cannot connect to the X server";
      display.reset();
    }
    return display;
  }
  void WindowCreated(TDisplay& Display, const TWindowParams&) override {
    FWindow = X11WindowOf(Display);
    EXPECT_NE(FWindow, 0u);
  }
  // Mapped in its frame at its place once its first paint is asked; openbox then gives it the
  // focus. What else the showing gave is taken up to the mark.
  void Show(TDisplay& Display) override {
    Display.ShowWindow();
    Await(Display, TKind::Expose);
    Await(Display, TKind::FocusIn);
    SendMark();
    while (!IsMark(Display.WaitEvent())) {
    }
  }
  TSize ScreenSize() override { return FProbe->ScreenSize(); }
  std::vector<TPixel> Pixels(TSize Client) override {
    return FProbe->Pixels(FWindow, RectOfSize(0, 0, Client.Width, Client.Height));
  }

  void SendButton(bool Press, TPoint At) override { FProbe->SendButton(FWindow, 1, Press, At); }
  void SendMotion(TPoint At) override { FProbe->SendMotion(FWindow, At); }
  void SendKey(TKey Key, bool Press) override { FProbe->SendKey(FWindow, KeySymbolOf(Key), Press); }
  void SendFocus(bool In) override { FProbe->SendFocus(FWindow, In, false); }
  void SendClose() override { FProbe->SendDeleteWindow(FWindow); }
  // The server sends a region as a run of exposes, the count of those still to come in each.
  void SendExpose(std::span<const TRect> Areas) override {
    for (size_t i = 0; i < Areas.size(); ++i)
      FProbe->SendExpose(FWindow, Areas[i], static_cast<int>(Areas.size() - 1 - i));
  }
  void SendMark() override { FProbe->SendKey(FWindow, MarkSymbol, false); }
  void SendMarkFromAnyThread() override { FMarkProbe->SendKey(FWindow, MarkSymbol, false); }

 private:
  // The next event of Kind, passing over others; one that does not come within ten seconds
  // fails the case.
  static void Await(TDisplay& Display, TKind Kind) {
    testing::TWakeAtDeadline deadline(Display, std::chrono::seconds(10));
    for (;;) {
      const TDisplayEvent e = Display.WaitEvent();
      if (e.Kind == Kind) return;
      if (e.Kind == TKind::Wake && deadline.Passed()) {
        ADD_FAILURE() << "no " << testing::KindName(Kind) << " within 10 s";
        return;
      }
    }
  }

  std::unique_ptr<TX11Probe> FProbe;
  std::unique_ptr<TX11Probe> FMarkProbe;
  TX11Probe::TWindowId FWindow = 0;
};

std::unique_ptr<TDisplayHarness> MakeHarness() {
  return std::make_unique<TX11Harness>();
}

INSTANTIATE_TEST_SUITE_P(X11, DisplayContractTest,
                         ::testing::Values(TContractBackend{"X11", &MakeHarness}));

}  // namespace
}  // namespace korvenel
