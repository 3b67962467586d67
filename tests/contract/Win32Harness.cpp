// The display contract on the Windows API itself (Wine in CI): messages are posted to the
// window as the system queues them, paints asked by invalidating its area, and its pixels read
// back through GDI.

#include <memory>
#include <string>

#include "platform/win32/Win32Backend.h"
#include "platform/win32/WinApi.h"
#include "tests/contract/DisplayContract.h"
#include "tests/support/Win32TestSupport.h"

namespace korvenel {
namespace {

// The mark: a key that no case sends, whose release ends a batch of events.
constexpr WPARAM MarkKey = VK_F24;

void CALLBACK PostMark(HWND Window, UINT, UINT_PTR Timer, DWORD) {
  KillTimer(Window, Timer);
  PostMessageW(Window, WM_KEYUP, MarkKey, 0);
}

WPARAM VirtualKeyOf(TKey Key) {
  switch (Key) {
    case TKey::Space:
      return VK_SPACE;
    case TKey::Enter:
      return VK_RETURN;
    case TKey::Tab:
      return VK_TAB;
    case TKey::Escape:
      return VK_ESCAPE;
    default:
      return 'A';
  }
}

LPARAM PositionOf(TPoint At) {
  return MAKELPARAM(static_cast<WORD>(At.X), static_cast<WORD>(At.Y));
}

class TWin32Harness : public TDisplayHarness {
 public:
  std::unique_ptr<TDisplay> Open(std::string& Error) override { return OpenWin32Display(Error); }
  // The window's class is named for the application.
  void WindowCreated(TDisplay&, const TWindowParams& Params) override {
    FWindow = FindWindowW(Widen(Params.AppTitle).c_str(), nullptr);
    EXPECT_NE(FWindow, nullptr);
  }
  // Shown, activated and painted once the messages of its showing are handled.
  void Show(TDisplay& Display) override {
    Display.ShowWindow();
    SendMark();
    while (!IsMark(Display.WaitEvent())) {
    }
  }
  TSize ScreenSize() override {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  std::vector<TPixel> Pixels(TSize Client) override {
    return testing::ReadClient(FWindow, Client.Width, Client.Height);
  }

  void SendButton(bool Press, TPoint At) override {
    PostMessageW(FWindow, Press ? WM_LBUTTONDOWN : WM_LBUTTONUP, Press ? MK_LBUTTON : 0,
                 PositionOf(At));
  }
  void SendMotion(TPoint At) override { PostMessageW(FWindow, WM_MOUSEMOVE, 0, PositionOf(At)); }
  void SendKey(TKey Key, bool Press) override {
    PostMessageW(FWindow, Press ? WM_KEYDOWN : WM_KEYUP, VirtualKeyOf(Key), 0);
  }
  void SendFocus(bool In) override { PostMessageW(FWindow, In ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0); }
  // The close box's command.
  void SendClose() override { PostMessageW(FWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }
  // The rectangles join the window's update region, which the system paints as one.
  void SendExpose(std::span<const TRect> Areas) override {
    for (const TRect& area : Areas) {
      const RECT lost{area.Left, area.Top, area.Right, area.Bottom};
      InvalidateRect(FWindow, &lost, FALSE);
    }
  }
  // From a timer, since the system makes a timer message only when no other message and no
  // paint is waiting.
  void SendMark() override { SetTimer(FWindow, 1, USER_TIMER_MINIMUM, PostMark); }
  void SendMarkFromAnyThread() override { PostMessageW(FWindow, WM_KEYUP, MarkKey, 0); }

 private:
  HWND FWindow = nullptr;
};

std::unique_ptr<TDisplayHarness> MakeHarness() {
  return std::make_unique<TWin32Harness>();
}

INSTANTIATE_TEST_SUITE_P(Win32, DisplayContractTest,
                         ::testing::Values(TContractBackend{"Win32", &MakeHarness}));

}  // namespace
}  // namespace korvenel
