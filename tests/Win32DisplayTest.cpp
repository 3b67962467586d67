// What is Win32's own in the Win32 display, and the GDI font engine, run against the real
// Windows API (Wine in CI): what every display must do is in the display contract
// (tests/contract), which runs on Win32 too. The window is inspected through its handle, its
// pixels read back through GDI.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/UserMessages.h"
#include "platform/forms/Display.h"
#include "platform/graphics/Font.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Fonts.h"
#include "platform/win32/WinApi.h"
#include "tests/support/Win32TestSupport.h"

namespace korvenel {

void PrintTo(const TRect& Area, std::ostream* Out) {
  *Out << Area.Width() << "x" << Area.Height() << "at" << Area.Left << "," << Area.Top;
}

namespace {

using TKind = TDisplayEvent::TKind;
using testing::InMenuLoop;
using testing::PressOk;
using testing::ReadClient;
using testing::ReadMessageBox;
using testing::TMessageBoxView;
using testing::TSystemMenuSession;
using testing::WaitForMessageBox;

constexpr wchar_t TestClass[] = L"KorvenelDisplayTest";

// A marker key: no case below posts it, so its release ends a batch of events.
constexpr WPARAM MarkerKey = VK_F24;

void CALLBACK PostMarker(HWND Window, UINT, UINT_PTR Timer, DWORD) {
  KillTimer(Window, Timer);
  PostMessageW(Window, WM_KEYUP, MarkerKey, 0);
}

class TWin32DisplayTest : public ::testing::Test {
 protected:
  void OpenDisplay() {
    std::string error;
    FDisplay = OpenWin32Display(error);
    ASSERT_NE(FDisplay, nullptr) << error;
  }

  // A hidden window of the given client size, found again by its class, the application title.
  void OpenWindow(int32_t Width, int32_t Height, TPixel Background = 0x336699,
                  const TIconImage* Icon = nullptr) {
    ASSERT_NO_FATAL_FAILURE(OpenDisplay());
    TWindowParams params;
    params.ClientWidth = Width;
    params.ClientHeight = Height;
    params.Caption = "Korvenel \xC3\xA9";
    params.AppTitle = "KorvenelDisplayTest";
    params.Background = Background;
    params.Icon = Icon;
    FDisplay->CreateWindow(params);
    FWindow = FindWindowW(TestClass, nullptr);
    ASSERT_NE(FWindow, nullptr);
  }

  // The events that the messages posted so far give, those that their handling posts in turn,
  // and the paints they cause: everything before a marker key, posted from a timer, since the
  // system makes a timer message only when no other message and no paint is waiting.
  std::vector<TDisplayEvent> TakeEvents() {
    SetTimer(FWindow, 1, USER_TIMER_MINIMUM, PostMarker);
    return EventsUntilMarker();
  }

  // The events the display gives until the marker key, which the caller has the posting of.
  std::vector<TDisplayEvent> EventsUntilMarker() {
    std::vector<TDisplayEvent> events;
    for (;;) {
      TDisplayEvent event = FDisplay->WaitEvent();
      EXPECT_NE(event.Kind, TKind::Lost) << event.Message;
      if (event.Kind == TKind::Lost) break;
      if (event.Kind == TKind::KeyUp && event.Key == TKey::Other) break;
      events.push_back(event);
    }
    return events;
  }

  static size_t CountOf(const std::vector<TDisplayEvent>& Events, TKind Kind) {
    return std::count_if(Events.begin(), Events.end(),
                         [Kind](const TDisplayEvent& Event) { return Event.Kind == Kind; });
  }

  TSize ClientSize() const {
    RECT client;
    GetClientRect(FWindow, &client);
    return {client.right - client.left, client.bottom - client.top};
  }

  // The application's window, which owns the form's.
  HWND Owner() const { return GetWindow(FWindow, GW_OWNER); }

  std::unique_ptr<TDisplay> FDisplay;
  HWND FWindow = nullptr;
};

// ---- The frame -----------------------------------------------------------------------------

std::set<UINT> SystemMenuCommands(HWND Window) {
  const HMENU menu = GetSystemMenu(Window, FALSE);
  std::set<UINT> commands;
  for (int item = 0; item < GetMenuItemCount(menu); ++item) {
    if (!(GetMenuState(menu, item, MF_BYPOSITION) & MF_SEPARATOR))
      commands.insert(GetMenuItemID(menu, item));
  }
  return commands;
}

TEST_F(TWin32DisplayTest, WindowIsAFixedDialogFrameWithMoveAndCloseOnly) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(400, 300));
  EXPECT_FALSE(IsWindowVisible(FWindow));
  const LONG style = GetWindowLongW(FWindow, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  wchar_t caption[32] = {};
  GetWindowTextW(FWindow, caption, 32);
  EXPECT_EQ(std::wstring(caption), L"Korvenel \u00E9");

  EXPECT_EQ(SystemMenuCommands(FWindow), (std::set<UINT>{SC_MOVE, SC_CLOSE}));

  FDisplay->ShowWindow();
  EXPECT_TRUE(IsWindowVisible(FWindow));
}

// The task bar gives a button to a visible window that nobody owns and that is no tool
// window, and none to an owned one unless it asks for it: so the button is the application
// window's, with its title, and the form's window has none.
TEST_F(TWin32DisplayTest, AnApplicationWindowOfNoSizeOwnsTheWindowAndHasTheTaskBarButton) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(400, 300));
  const HWND owner = Owner();
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr);
  wchar_t title[32] = {};
  GetWindowTextW(owner, title, 32);
  EXPECT_EQ(std::wstring(title), L"KorvenelDisplayTest");
  EXPECT_FALSE(GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(GetWindowLongW(FWindow, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_EQ(SystemMenuCommands(owner), (std::set<UINT>{SC_CLOSE}));
  EXPECT_FALSE(IsWindowVisible(owner));

  FDisplay->ShowWindow();
  TakeEvents();
  EXPECT_TRUE(IsWindowVisible(owner));
  RECT area;
  GetWindowRect(owner, &area);
  EXPECT_EQ(area.right - area.left, 0);
  EXPECT_EQ(area.bottom - area.top, 0);
  // Nothing of it on any screen, and the window it owns is the active one.
  EXPECT_EQ(MonitorFromRect(&area, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(GetActiveWindow(), FWindow);
  EXPECT_EQ(ClientSize(), (TSize{400, 300}));

  FDisplay->DestroyWindow();
  EXPECT_FALSE(IsWindow(owner));
}

// A click on the task bar button activates the application's window; the form's window takes
// the activation over, and the program hears of its focus coming back.
TEST_F(TWin32DisplayTest, ActivatingTheApplicationWindowActivatesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(200, 100));
  FDisplay->ShowWindow();
  TakeEvents();
  ASSERT_EQ(GetActiveWindow(), FWindow);
  SetActiveWindow(Owner());
  const std::vector<TDisplayEvent> events = TakeEvents();
  EXPECT_EQ(GetActiveWindow(), FWindow);
  EXPECT_EQ(GetFocus(), FWindow);
  std::vector<TKind> focus;
  for (const TDisplayEvent& event : events)
    if (event.Kind == TKind::FocusIn || event.Kind == TKind::FocusOut) focus.push_back(event.Kind);
  EXPECT_EQ(focus, (std::vector<TKind>{TKind::FocusOut, TKind::FocusIn}));
}

// The system acts on these commands whatever the style says; neither window must.
TEST_F(TWin32DisplayTest, SizingCommandsLeaveTheWindowAsItIs) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(320, 200));
  FDisplay->ShowWindow();
  for (const HWND target : {FWindow, Owner()}) {
    for (WPARAM command : {SC_MAXIMIZE, SC_MINIMIZE}) {
      SendMessageW(target, WM_SYSCOMMAND, command, 0);
      for (const HWND window : {FWindow, Owner()}) {
        EXPECT_FALSE(IsZoomed(window)) << command;
        EXPECT_FALSE(IsIconic(window)) << command;
      }
      EXPECT_TRUE(IsWindowVisible(FWindow)) << command;
      EXPECT_EQ(ClientSize(), (TSize{320, 200})) << command;
    }
  }
}

struct TSizeCase {
  int32_t Width;
  int32_t Height;
};

class TWin32WindowSizeTest : public TWin32DisplayTest,
                             public ::testing::WithParamInterface<TSizeCase> {};

// The primary monitor's work area as the system's settings give it.
RECT WorkArea() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// The bar that the window manager under Wine puts along one edge, which leaves it out of the
// work area, as KORVENEL_TEST_BAR names it: top, bottom, or none when it is not set.
void ExpectTheBarNamed(const RECT& Area, TSize Screen) {
  const char* bar = std::getenv("KORVENEL_TEST_BAR");
  if (!bar) return;
  const std::string edge = bar;
  ASSERT_TRUE(edge == "top" || edge == "bottom") << edge;
  EXPECT_EQ(Area.top > 0, edge == "top") << "the work area's top: " << Area.top;
  EXPECT_EQ(Area.bottom < Screen.Height, edge == "bottom")
      << "the work area's bottom: " << Area.bottom;
}

TEST_P(TWin32WindowSizeTest, ClientAreaHasTheSizeAskedAndTheWindowIsCentred) {
  const TSizeCase size = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenWindow(size.Width, size.Height));
  EXPECT_EQ(ClientSize(), (TSize{size.Width, size.Height}));
  FDisplay->ShowWindow();
  EXPECT_EQ(ClientSize(), (TSize{size.Width, size.Height}));

  const TSize screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  EXPECT_EQ(FDisplay->ScreenSize(), screen);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
  EXPECT_EQ((TRect{monitor.rcMonitor.left, monitor.rcMonitor.top, monitor.rcMonitor.right,
                   monitor.rcMonitor.bottom}),
            (TRect{0, 0, screen.Width, screen.Height}));
  const RECT area = WorkArea();
  ExpectTheBarNamed(area, screen);
  // Centred on the primary monitor, the whole screen, bars and all; each of these sizes leaves
  // the top-left corner in the work area.
  RECT frame;
  GetWindowRect(FWindow, &frame);
  const int32_t width = frame.right - frame.left;
  const int32_t height = frame.bottom - frame.top;
  EXPECT_GT(width, size.Width);
  EXPECT_GT(height, size.Height);
  EXPECT_EQ(frame.left, (screen.Width - width) / 2);
  EXPECT_EQ(frame.top, (screen.Height - height) / 2);
  EXPECT_GE(frame.left, area.left);
  EXPECT_GE(frame.top, area.top);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TWin32WindowSizeTest,
                         ::testing::Values(TSizeCase{562, 295}, TSizeCase{692, 363},
                                           TSizeCase{865, 454}, TSizeCase{301, 151}));

// A window wider than the screen keeps its left edge, and its title bar, in the work area; down
// it is centred on the screen.
TEST_F(TWin32DisplayTest, WindowWiderThanTheScreenStartsAtItsLeftEdge) {
  const int32_t screen = GetSystemMetrics(SM_CXSCREEN);
  ASSERT_NO_FATAL_FAILURE(OpenWindow(screen - 2, 100));
  FDisplay->ShowWindow();
  RECT frame;
  GetWindowRect(FWindow, &frame);
  ASSERT_GT(frame.right - frame.left, screen);
  EXPECT_EQ(frame.left, WorkArea().left);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);
}

// ---- The icon ------------------------------------------------------------------------------

// An image as the icon decoder gives one: opaque colours that differ from pixel to pixel, and a
// transparent corner.
TIconImage PatternIcon() {
  TIconImage icon{32, 32, {}};
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x)
      icon.Pixels.push_back(x < 5 && y < 3 ? 0 : 0xFF000040u | x * 8 << 16 | y * 8 << 8);
  return icon;
}

// The pixels of a bitmap, as a top-down 32-bit DIB of its size holds them.
std::vector<uint32_t> BitsOf(HBITMAP Bitmap, TSize& Size) {
  BITMAP header{};
  GetObjectW(Bitmap, sizeof header, &header);
  Size = {header.bmWidth, header.bmHeight};
  BITMAPINFO info = TopDownDib(Size.Width, Size.Height);
  std::vector<uint32_t> bits(static_cast<size_t>(Size.Width) * Size.Height);
  const HDC screen = GetDC(nullptr);
  GetDIBits(screen, Bitmap, 0, Size.Height, bits.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bits;
}

// The window shows the icon of its parameters: the image's pixels, alpha included, with the
// transparent ones set in the mask.
TEST_F(TWin32DisplayTest, WindowClassCarriesTheIconOfItsParameters) {
  const TIconImage image = PatternIcon();
  ASSERT_NO_FATAL_FAILURE(OpenWindow(200, 100, 0x336699, &image));
  const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(FWindow, GCLP_HICON));
  ASSERT_NE(icon, nullptr);
  ICONINFO parts{};
  ASSERT_TRUE(GetIconInfo(icon, &parts));
  TSize colorSize, maskSize;
  const std::vector<uint32_t> color = BitsOf(parts.hbmColor, colorSize);
  const std::vector<uint32_t> mask = BitsOf(parts.hbmMask, maskSize);
  DeleteObject(parts.hbmColor);
  DeleteObject(parts.hbmMask);
  ASSERT_EQ(colorSize, (TSize{32, 32}));
  ASSERT_EQ(maskSize, (TSize{32, 32}));
  for (size_t i = 0; i < image.Pixels.size(); ++i) {
    ASSERT_EQ(color[i], image.Pixels[i]) << i;
    ASSERT_EQ(mask[i] & 0xFFFFFF, image.Pixels[i] >> 24 ? 0u : 0xFFFFFFu) << i;
  }
  // The application window, whose button the task bar shows, has the same icon.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(Owner(), WM_GETICON, ICON_BIG, 0)), icon);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(Owner(), WM_GETICON, ICON_SMALL, 0)), icon);
}

TEST_F(TWin32DisplayTest, WindowWithoutAnIconGetsTheSystemsApplicationIcon) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(200, 100));
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(FWindow, GCLP_HICON)),
            LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION)));
}

TEST(Win32IconTest, AnEmptyImageMakesNoIcon) {
  EXPECT_EQ(CreateIconFromImage({}), nullptr);
  EXPECT_EQ(CreateIconFromImage({32, 32, std::vector<uint32_t>(31 * 32, 0xFF000000u)}), nullptr);
}

#ifdef KORVENEL_PROGRAM_FILE
// Explorer and the shell show the program file's own icon resource, which the window does not
// use: it takes the icon decoded from the same file.
TEST(Win32ProgramFile, CarriesTheMainIconResource) {
  const HMODULE program =
      LoadLibraryExW(Widen(KORVENEL_PROGRAM_FILE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr) << SystemErrorText(GetLastError());
  EXPECT_NE(FindResourceW(program, L"MAINICON", reinterpret_cast<LPCWSTR>(RT_GROUP_ICON)), nullptr);
  FreeLibrary(program);
}
#endif

// ---- System properties -----------------------------------------------------------------------

// The program file's manifest makes the process DPI aware, and the test programs that open
// the display carry the same manifest. Wine calls every process aware; the manifest's own
// test reads it from the program file.
TEST_F(TWin32DisplayTest, ProcessIsDpiAwareAndDensityPlausible) {
  ASSERT_NO_FATAL_FAILURE(OpenDisplay());
  EXPECT_TRUE(IsProcessDPIAware());
  const int32_t density = FDisplay->PixelsPerInch();
  std::cout << "pixels per inch: " << density << "\n";
  EXPECT_GE(density, 72);
  EXPECT_LE(density, 480);
}

// Colours set to values whose channels all differ show any exchange of red and blue.
TEST_F(TWin32DisplayTest, SystemColoursComeFromTheSystemAsRgb) {
  ASSERT_NO_FATAL_FAILURE(OpenDisplay());
  const INT indices[] = {COLOR_BTNFACE, COLOR_WINDOWTEXT};
  const COLORREF saved[] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOWTEXT)};
  const COLORREF probes[] = {RGB(0x12, 0x34, 0x56), RGB(0xAB, 0xCD, 0xEF)};
  ASSERT_TRUE(SetSysColors(2, indices, probes));
  TSystemColors colors;
  FDisplay->LoadSystemColors(colors);
  SetSysColors(2, indices, saved);
  EXPECT_EQ(colors.Get(SysBtnFace), 0x123456u);
  EXPECT_EQ(colors.Get(SysWindowText), 0xABCDEFu);
}

// ---- Pixels --------------------------------------------------------------------------------

// Every pixel different, and red, green and blue different in each.
TSurface Pattern(int32_t Width, int32_t Height, TPixel Flip) {
  TSurface surface;
  surface.Resize(Width, Height, 0);
  for (int32_t y = 0; y < Height; ++y) {
    for (int32_t x = 0; x < Width; ++x)
      surface.Row(y)[x] = ((x * 4) << 16 | (y * 5) << 8 | ((x * 3 + y * 7) & 0xFF)) ^ Flip;
  }
  return surface;
}

// A repaint asked with erasing (as when the window is uncovered) must not wipe the window
// before the program presents again.
TEST_F(TWin32DisplayTest, ARepaintAskedWithErasingKeepsWhatWasPresented) {
  constexpr int32_t width = 64;
  constexpr int32_t height = 48;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(width, height));
  FDisplay->ShowWindow();
  const TSurface first = Pattern(width, height, 0);
  FDisplay->PresentAreas(first, std::array{first.Bounds()});
  TakeEvents();
  ASSERT_TRUE(std::ranges::equal(ReadClient(FWindow, width, height),
                                 std::span(first.Data(), first.Data() + width * height)));
  InvalidateRect(FWindow, nullptr, TRUE);
  EXPECT_EQ(CountOf(TakeEvents(), TKind::Expose), 1u);
  EXPECT_TRUE(std::ranges::equal(ReadClient(FWindow, width, height),
                                 std::span(first.Data(), first.Data() + width * height)));
}

// ---- Input ---------------------------------------------------------------------------------

struct TCaptureCase {
  const char* Name;
  UINT Message;
  WPARAM WParam;
  int16_t X;
  int16_t Y;
  TKind Kind;
  bool Captured;  // whether the window holds the mouse afterwards
};

class TWin32CaptureTest : public TWin32DisplayTest,
                          public ::testing::WithParamInterface<TCaptureCase> {};

// The press captures the mouse, so that the release reaches the window wherever the pointer is
// then, and the release lets it go. On a hidden window, so that only the posted message gives
// events.
TEST_P(TWin32CaptureTest, TheLeftButtonHoldsTheMouseUntilItIsReleased) {
  const TCaptureCase input = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenWindow(200, 100));
  if (input.Message == WM_LBUTTONUP) SetCapture(FWindow);
  const LPARAM position = MAKELPARAM(static_cast<WORD>(input.X), static_cast<WORD>(input.Y));
  PostMessageW(FWindow, input.Message, input.WParam, position);
  const std::vector<TDisplayEvent> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, input.Kind);
  EXPECT_EQ(GetCapture() == FWindow, input.Captured);
  ReleaseCapture();
}

INSTANTIATE_TEST_SUITE_P(Messages, TWin32CaptureTest,
                         ::testing::Values(TCaptureCase{"Press", WM_LBUTTONDOWN, MK_LBUTTON, 10, 20,
                                                        TKind::MouseDown, true},
                                           TCaptureCase{"ReleaseOutside", WM_LBUTTONUP, 0, -5, 7,
                                                        TKind::MouseUp, false}),
                         [](const ::testing::TestParamInfo<TCaptureCase>& Info) {
                           return Info.param.Name;
                         });

struct TCloseCase {
  const char* Name;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  bool ToOwner;  // sent to the application's window, as its task bar button does
};

class TWin32CloseTest : public TWin32DisplayTest,
                        public ::testing::WithParamInterface<TCloseCase> {};

// Each way of closing asks once, and the window stays until the program destroys it.
TEST_P(TWin32CloseTest, CloseIsAskedAndTheWindowStays) {
  const TCloseCase close = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenWindow(200, 100));
  FDisplay->ShowWindow();
  TakeEvents();
  const HWND owner = Owner();
  PostMessageW(close.ToOwner ? owner : FWindow, close.Message, close.WParam, close.LParam);
  EXPECT_EQ(CountOf(TakeEvents(), TKind::Close), 1u);
  EXPECT_TRUE(IsWindow(FWindow));
  EXPECT_TRUE(IsWindow(owner));
  FDisplay->DestroyWindow();
  EXPECT_FALSE(IsWindow(FWindow));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, TWin32CloseTest,
    ::testing::Values(TCloseCase{"CloseMessage", WM_CLOSE, 0, 0, false},
                      TCloseCase{"AltF4", WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29, false},
                      TCloseCase{"ApplicationCloseMessage", WM_CLOSE, 0, 0, true},
                      TCloseCase{"ApplicationMenuClose", WM_SYSCOMMAND, SC_CLOSE, 0, true}),
    [](const ::testing::TestParamInfo<TCloseCase>& Info) { return Info.param.Name; });

// ---- Loops of the system's ------------------------------------------------------------------

// What the display asks of the program while the system runs a loop of its own, and whether
// the system menu's loop was running then; Accept is its answer.
class TRecordingClient : public TDisplayClient {
 public:
  explicit TRecordingClient(HWND Window, bool Accept) : FWindow(Window), FAccept(Accept) {}

  bool ServeFromSystemLoop() override {
    ++Serves;
    if (InMenuLoop(FWindow)) ++ServesInMenu;
    if (OnServe) OnServe();
    return FAccept;
  }
  bool HandleFromSystemLoop(const TDisplayEvent& Event) override {
    Handled.push_back(Event);
    if (InMenuLoop(FWindow)) ++HandledInMenu;
    return FAccept;
  }

  int Serves = 0;
  int ServesInMenu = 0;
  std::vector<TDisplayEvent> Handled;
  int HandledInMenu = 0;
  std::function<void()> OnServe;

 private:
  const HWND FWindow;
  const bool FAccept;
};

// Wake is for any thread; here it comes from another one, as a worker's does.
void WakeFromAnotherThread(TDisplay& Display) {
  std::thread waker([&Display] { Display.Wake(); });
  waker.join();
}

std::vector<TDisplayEvent> OfKind(const std::vector<TDisplayEvent>& Events, TKind Kind) {
  std::vector<TDisplayEvent> found;
  std::copy_if(Events.begin(), Events.end(), std::back_inserter(found),
               [Kind](const TDisplayEvent& Event) { return Event.Kind == Kind; });
  return found;
}

// Taken by the program's own loop, a wake and a paint become events, and the client is not
// asked for anything.
TEST_F(TWin32DisplayTest, InTheProgramsLoopWakeAndPaintAreEventsForIt) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(200, 100));
  TRecordingClient client(FWindow, true);
  FDisplay->SetClient(&client);
  FDisplay->ShowWindow();
  TakeEvents();
  WakeFromAnotherThread(*FDisplay);
  const RECT dirty{5, 6, 50, 40};
  InvalidateRect(FWindow, &dirty, FALSE);
  const std::vector<TDisplayEvent> events = TakeEvents();
  FDisplay->SetClient(nullptr);
  EXPECT_EQ(CountOf(events, TKind::Wake), 1u);
  const std::vector<TDisplayEvent> exposes = OfKind(events, TKind::Expose);
  ASSERT_EQ(exposes.size(), 1u);
  EXPECT_EQ(exposes[0].Areas.Rects(), (std::vector<TRect>{{5, 6, 50, 40}}));
  EXPECT_EQ(client.Serves, 0);
  EXPECT_TRUE(client.Handled.empty());
}

// While the system menu's loop runs (which the program's loop dispatched, and which takes no
// events out of it), a wake is served and a paint handled through the client, at once. A
// client that cannot (the program is in a handler of its own) gets the Wake and the Expose as
// events once the loop is over. A wake that comes while the requests are served is served too.
class TWin32SystemLoopTest : public TWin32DisplayTest,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(TWin32SystemLoopTest, WakeAndPaintGoToTheClientInsideTheSystemMenu) {
  const bool accept = GetParam();
  // Large enough that the menu, at its top left, leaves the dirty area uncovered.
  ASSERT_NO_FATAL_FAILURE(OpenWindow(400, 300));
  FDisplay->ShowWindow();
  const TSurface pattern = Pattern(400, 300, 0);
  FDisplay->PresentAreas(pattern, std::array{pattern.Bounds()});
  TakeEvents();

  TRecordingClient client(FWindow, accept);
  FDisplay->SetClient(&client);
  if (accept)
    client.OnServe = [&] {
      if (client.Serves == 1) WakeFromAnotherThread(*FDisplay);
    };
  const RECT dirty{300, 200, 380, 280};
  int step = 0;
  TSystemMenuSession menu(
      FWindow,
      [&] {
        if (step++ == 0) {
          WakeFromAnotherThread(*FDisplay);
          InvalidateRect(FWindow, &dirty, FALSE);
          return false;
        }
        return client.Serves == (accept ? 2 : 1) && !client.Handled.empty();
      },
      [&] { PostMessageW(FWindow, WM_KEYUP, MarkerKey, 0); });
  menu.Start(std::chrono::seconds(20));
  const std::vector<TDisplayEvent> events = EventsUntilMarker();
  FDisplay->SetClient(nullptr);

  EXPECT_TRUE(menu.Opened());
  EXPECT_EQ(client.Serves, accept ? 2 : 1);
  EXPECT_EQ(client.ServesInMenu, client.Serves);
  ASSERT_EQ(client.Handled.size(), 1u);
  EXPECT_EQ(client.Handled[0].Kind, TKind::Expose);
  EXPECT_EQ(client.Handled[0].Areas.Rects(), (std::vector<TRect>{{300, 200, 380, 280}}));
  EXPECT_EQ(client.HandledInMenu, 1);
  EXPECT_EQ(CountOf(events, TKind::Wake), accept ? 0u : 1u);
  const std::vector<TDisplayEvent> exposes = OfKind(events, TKind::Expose);
  const auto dirtyExposed = std::count_if(exposes.begin(), exposes.end(), [](const auto& E) {
    return E.Areas.Contains({300, 200});
  });
  EXPECT_EQ(dirtyExposed, accept ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Client, TWin32SystemLoopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "Serves" : "CannotNow";
                         });

// ---- Text ----------------------------------------------------------------------------------

struct TTextCase {
  const wchar_t* Wide;
  const char* Utf8;
};

// Letters of Latin-1 and beyond it, one outside the 16-bit plane (a surrogate pair), and a
// lone surrogate, which a file name may hold and UTF-8 cannot: it becomes U+FFFD.
TEST(Win32TextTest, NarrowGivesUtf8AndWidenTakesItBack) {
  const TTextCase cases[] = {
      {L"", ""},
      {L"korvenel", "korvenel"},
      {L"K\u00D6rvenel", "K\xC3\x96rvenel"},
      {L"\u0393\u03B5\u03B9\u03AC \u6392\u5E8F",
       "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xE6\x8E\x92\xE5\xBA\x8F"},
      {L"bar\U0001F4CA", "bar\xF0\x9F\x93\x8A"},
  };
  for (const TTextCase& c : cases) {
    EXPECT_EQ(Narrow(c.Wide), c.Utf8) << c.Utf8;
    EXPECT_EQ(Widen(c.Utf8), c.Wide) << c.Utf8;
  }
  EXPECT_EQ(Narrow(L"a\xD800z"), "a\xEF\xBF\xBDz");
}

// ---- Fatal errors --------------------------------------------------------------------------

// Runs Show, which shows a message box on this thread and returns once it is closed, while
// another thread waits for the box, reads it, calls WhileShown and presses OK. The box's
// view is empty when none showed.
TMessageBoxView ShownBox(const std::function<void()>& Show,
                         const std::function<void()>& WhileShown = {}) {
  std::atomic<bool> returned{false};
  TMessageBoxView view;
  std::thread watcher([&] {
    const HWND box = WaitForMessageBox(
        GetCurrentProcessId(), [&] { return returned.load(); }, std::chrono::seconds(60));
    if (!box) return;
    view = ReadMessageBox(box);
    if (WhileShown) WhileShown();
    PressOk(box);
  });
  Show();
  returned = true;
  watcher.join();
  return view;
}

HICON ErrorIcon() {
  return LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_ERROR));
}

// The title this test program's file gives, which its boxes are captioned with as the
// program's are with its own (a program file named in other letters: Win32ProgramTest.cpp).
constexpr wchar_t ProgramTitle[] = L"win32_display_tests";

struct TErrorBoxCase {
  const char* Message;
  const wchar_t* ShownMessage;
};

// Once the display has been opened, a fatal error shows in a box as well as on standard error,
// the program's name before it as on every system.
TEST_F(TWin32DisplayTest, FatalErrorShowsInABoxUnderTheProgramsTitleWithTheErrorIcon) {
  ASSERT_NO_FATAL_FAILURE(OpenDisplay());
  const TErrorBoxCase cases[] = {
      {"cannot create the window: Invalid window handle. (1400)",
       L"korvenel: cannot create the window: Invalid window handle. (1400)"},
      {"\xCE\xA9 is not a layout property\nline 7",
       L"korvenel: \u03A9 is not a layout property\nline 7"},
  };
  for (const TErrorBoxCase& c : cases) {
    const TMessageBoxView view = ShownBox([&] { ShowFatalError(c.Message); });
    EXPECT_EQ(view.Caption, ProgramTitle) << c.Message;
    EXPECT_EQ(view.Text, c.ShownMessage);
    EXPECT_EQ(view.Icon, ErrorIcon()) << c.Message;
  }
}

// The box comes after the program's loop has ended: while it shows, the windows are gone (no
// paint is asked of the program), and a wake that its loop dispatches is not served.
TEST_F(TWin32DisplayTest, FatalErrorLetsTheWindowsAndTheClientGoBeforeItsBox) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(200, 100));
  FDisplay->ShowWindow();
  TakeEvents();
  TRecordingClient client(FWindow, true);
  FDisplay->SetClient(&client);
  const HWND owner = Owner();
  bool windowsLeft = true;
  const TMessageBoxView view = ShownBox([&] { ShowFatalError("the quit message was posted"); },
                                        [&] {
                                          windowsLeft = IsWindow(FWindow) || IsWindow(owner);
                                          // Posted before the box's OK, so the box's loop
                                          // dispatches it first.
                                          FDisplay->Wake();
                                        });
  FDisplay->SetClient(nullptr);
  EXPECT_EQ(view.Caption, ProgramTitle);
  EXPECT_EQ(view.Text, L"korvenel: the quit message was posted");
  EXPECT_EQ(view.Icon, ErrorIcon());
  EXPECT_FALSE(windowsLeft);
  EXPECT_EQ(client.Serves, 0);
  EXPECT_TRUE(client.Handled.empty());
}

// ---- Fonts ---------------------------------------------------------------------------------

// The engine under test, one for the whole program, as the Win32 display makes one for its
// window.
TFontEngine& Fonts() {
  static const std::unique_ptr<TFontEngine> engine = MakeGdiFonts();
  return *engine;
}

TFontSpec DesignFont(int32_t Height) {
  TFontSpec font;
  font.Name = "MS Sans Serif";
  font.Height = Height;
  return font;
}

// What the fonts measure depends on the system's fonts; the numbers are reported, and held
// to what any font must give.
TEST(GdiFontsTest, MeasuresTheDesignFontPlausiblyAndConsistently) {
  TTextExtent previous;
  for (int32_t height : {-11, -14}) {
    const TFontSpec font = DesignFont(height);
    const TTextExtent zero = Fonts().Measure(font, "0");
    std::cout << "\"0\" at " << height << ": " << zero.Width << " by " << zero.Height << "\n";
    ::testing::Test::RecordProperty("ZeroAt" + std::to_string(-height),
                                    std::to_string(zero.Width) + "x" + std::to_string(zero.Height));
    EXPECT_GE(zero.Height, -height);
    EXPECT_LE(zero.Height, -2 * height);
    EXPECT_GT(zero.Width, 0);
    EXPECT_LT(zero.Width, zero.Height);
    EXPECT_EQ(Fonts().Measure(font, "000").Width, 3 * zero.Width);
    const TTextExtent none = Fonts().Measure(font, "");
    EXPECT_EQ(none.Width, 0);
    EXPECT_EQ(none.Height, zero.Height);
    EXPECT_GT(zero.Height, previous.Height);
    EXPECT_GE(zero.Width, previous.Width);
    previous = zero;
  }
  TFontSpec bold = DesignFont(-11);
  bold.Style = fsBold;
  EXPECT_GT(Fonts().Measure(bold, "Start Sorting").Width,
            Fonts().Measure(DesignFont(-11), "Start Sorting").Width);
}

TSurface DrawOnWhite(const TRect& Clip, TPixel Color) {
  TSurface surface;
  surface.Resize(60, 30, clWhite);
  surface.Dirty().Clear();
  Fonts().Draw(surface, 10, 5, Clip, DesignFont(-14), "0", Color);
  return surface;
}

// Red over white keeps red full wherever the ink falls, however much of a pixel it covers; all
// of it falls in the text's cell, and the marked area is exactly its bounds.
TEST(GdiFontsTest, DrawsBlendedInkInTheCellAndMarksIt) {
  const TTextExtent extent = Fonts().Measure(DesignFont(-14), "0");
  TSurface surface = DrawOnWhite({0, 0, 60, 30}, clRed);
  const TRect cell = RectOfSize(10, 5, extent.Width, extent.Height);
  TRect inked;
  for (int32_t y = 0; y < surface.Height(); ++y) {
    for (int32_t x = 0; x < surface.Width(); ++x) {
      const TPixel pixel = surface.Pixel(x, y);
      if (pixel == clWhite) continue;
      inked = inked.Union(RectOfSize(x, y, 1, 1));
      EXPECT_TRUE(cell.Contains({x, y})) << x << "," << y;
      EXPECT_EQ(pixel >> 16, 0xFFu) << x << "," << y;
    }
  }
  ASSERT_FALSE(inked.IsEmpty());
  EXPECT_EQ(surface.Dirty().Bounds(), inked);
}

// A clipped draw is the same text, cut: the same pixels inside the clip, none outside.
TEST(GdiFontsTest, ClippedDrawIsTheSameTextCut) {
  const TTextExtent extent = Fonts().Measure(DesignFont(-14), "0");
  const TSurface whole = DrawOnWhite({0, 0, 60, 30}, clBlack);
  const TRect clip{10 + extent.Width / 2, 0, 60, 5 + extent.Height / 2};
  const TSurface cut = DrawOnWhite(clip, clBlack);
  bool inkInside = false;
  for (int32_t y = 0; y < whole.Height(); ++y) {
    for (int32_t x = 0; x < whole.Width(); ++x) {
      const bool inside = clip.Contains({x, y});
      ASSERT_EQ(cut.Pixel(x, y), inside ? whole.Pixel(x, y) : clWhite) << x << "," << y;
      inkInside |= inside && cut.Pixel(x, y) != clWhite;
    }
  }
  EXPECT_TRUE(inkInside);
}

}  // namespace
}  // namespace korvenel
