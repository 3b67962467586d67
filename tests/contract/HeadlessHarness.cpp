// The display contract on the in-memory display: the test posts what the system would send,
// and the screen is the pixels the display keeps of what was presented.

#include <memory>
#include <utility>

#include "platform/headless/HeadlessDisplay.h"
#include "tests/contract/DisplayContract.h"

namespace korvenel {
namespace {

using TKind = TDisplayEvent::TKind;

class THeadlessHarness : public TDisplayHarness {
 public:
  std::unique_ptr<TDisplay> Open(std::string&) override {
    auto display = std::make_unique<THeadlessDisplay>(TSize{1024, 768});
    FDisplay = display.get();
    return display;
  }
  void WindowCreated(TDisplay&, const TWindowParams&) override {}
  // A shown window is asked for its first paint, which is taken here.
  void Show(TDisplay& Display) override {
    Display.ShowWindow();
    Display.WaitEvent();
  }
  TSize ScreenSize() override { return {1024, 768}; }
  std::vector<TPixel> Pixels(TSize Client) override {
    const TSurface& screen = FDisplay->Screen();
    std::vector<TPixel> pixels;
    for (int32_t y = 0; y < Client.Height && y < screen.Height(); ++y)
      pixels.insert(pixels.end(), screen.Row(y), screen.Row(y) + screen.Width());
    return pixels;
  }

  void SendButton(bool Press, TPoint At) override {
    FDisplay->PostEvent(
        TDisplayEvent::Pointer(Press ? TKind::MouseDown : TKind::MouseUp, At.X, At.Y));
  }
  void SendMotion(TPoint At) override {
    FDisplay->PostEvent(TDisplayEvent::Pointer(TKind::MouseMove, At.X, At.Y));
  }
  void SendKey(TKey Key, bool Press) override {
    FDisplay->PostEvent(TDisplayEvent::KeyEvent(Press ? TKind::KeyDown : TKind::KeyUp, Key));
  }
  void SendFocus(bool In) override {
    FDisplay->PostEvent(TDisplayEvent::Of(In ? TKind::FocusIn : TKind::FocusOut));
  }
  void SendClose() override { FDisplay->PostEvent(TDisplayEvent::Of(TKind::Close)); }
  // A region of several rectangles is posted as the real displays report one.
  void SendExpose(std::span<const TRect> Areas) override {
    TRegion lost;
    for (const TRect& area : Areas)
      lost.Add(area);
    FDisplay->PostEvent(TDisplayEvent::ExposeEvent(std::move(lost)));
  }
  void SendMark() override { SendKey(TKey::Other, false); }
  void SendMarkFromAnyThread() override { SendMark(); }

 private:
  THeadlessDisplay* FDisplay = nullptr;
};

std::unique_ptr<TDisplayHarness> MakeHarness() {
  return std::make_unique<THeadlessHarness>();
}

INSTANTIATE_TEST_SUITE_P(Headless, DisplayContractTest,
                         ::testing::Values(TContractBackend{"Headless", &MakeHarness}));

}  // namespace
}  // namespace korvenel
