// What is X11's own in the X11 display, against a real X server: what every display must do is
// in the display contract (tests/contract), which runs on X11 too. CTest runs every case under
// scripts/with-xserver, on an Xvfb screen of 1024 by 768 with openbox managing it, a server of
// its own per case. A second client, TX11Probe, reads what the server holds and sends events
// as the server or the window manager would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>

#include "platform/forms/Display.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/graphics/Surface.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Resources.h"
#include "tests/support/Events.h"
#include "tests/support/WakeAtDeadline.h"
#include "tests/support/X11Probe.h"

extern char** environ;

namespace korvenel {

void PrintTo(const TSize& Size, std::ostream* Out) {
  *Out << Size.Width << "x" << Size.Height;
}

void PrintTo(const TRect& Area, std::ostream* Out) {
  *Out << Area.Width() << "x" << Area.Height() << "at" << Area.Left << "," << Area.Top;
}

namespace {

using TKind = TDisplayEvent::TKind;
using TWindowId = TX11Probe::TWindowId;
using testing::Describe;
using testing::KindName;
using testing::TWakeAtDeadline;

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

// The windows' background, a grey that no server fills a window with by itself.
constexpr TPixel Face = 0xD4D0C8;

TIconImage PatternIcon() {
  TIconImage icon{32, 32, {}};
  for (uint32_t i = 0; i < 32 * 32; ++i)
    icon.Pixels.push_back(0xFF000000u | (i * 0x010307u));
  return icon;
}

TWindowParams ParamsOf(TSize Client, const std::string& Caption = "Korvenel",
                       const std::string& AppTitle = "Korvenel", const TIconImage* Icon = nullptr) {
  return {Client.Width, Client.Height, Caption, AppTitle, Icon, Face};
}

// Tables of cases print as their names, which also name the CTest tests.
template <typename TCase>
requires requires(const TCase& Case) {
  Case.Name;
}
void PrintTo(const TCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// Sets DISPLAY for the life of the object (unset for nullptr), then puts it back.
class TDisplayVariable {
 public:
  explicit TDisplayVariable(const char* Value) {
    if (const char* old = std::getenv("DISPLAY")) FOld = old;
    Value ? setenv("DISPLAY", Value, 1) : unsetenv("DISPLAY");
  }
  ~TDisplayVariable() { FOld ? setenv("DISPLAY", FOld->c_str(), 1) : unsetenv("DISPLAY"); }

 private:
  std::optional<std::string> FOld;
};

// An Xvfb of the test's own, without a window manager, for a screen of another depth or for a
// server to kill. Xvfb picks a free display number and writes it to the pipe once it is ready.
class TPrivateServer {
 public:
  explicit TPrivateServer(const std::string& Screen) {
    int ends[2];
    if (pipe(ends) != 0) return;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);  // only the write end goes to Xvfb
    FPid = Spawn(Screen, ends[1]);
    close(ends[1]);
    std::string number;
    char c;
    while (read(ends[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(ends[0]);
    if (!number.empty()) FName = ":" + number;
  }
  ~TPrivateServer() { Stop(); }

  const std::string& Name() const { return FName; }
  // Kills the server and waits until it is gone, its connections closed.
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

 private:
  static pid_t Spawn(const std::string& Screen, int DisplayFd) {
    const std::string fd = std::to_string(DisplayFd);
    const char* args[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                          Screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(args), environ) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  pid_t FPid = -1;
  std::string FName;
};

// ---------------------------------------------------------------------------------------------
// A display with its window, and the probe
// ---------------------------------------------------------------------------------------------

class X11DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    FDisplay = OpenX11Display(error);
    ASSERT_TRUE(FDisplay) << error;
    FProbe = TX11Probe::Open();
    ASSERT_TRUE(FProbe);
  }

  // The window stays hidden unless shown, so that only the probe's events reach it.
  void Create(const TWindowParams& Params) {
    FDisplay->CreateWindow(Params);
    FWindow = X11WindowOf(*FDisplay);
    ASSERT_NE(FWindow, 0u);
  }

  // Shows the window and waits for its first paint request, which comes once it is mapped in
  // its frame at its place.
  void ShowAndAwaitExpose() {
    FDisplay->ShowWindow();
    NextOf(TKind::Expose);
  }

  // The next event of Kind, passing over others: a shown window also gets focus and exposes.
  // One that does not come within ten seconds fails the test, naming what came instead.
  TDisplayEvent NextOf(TKind Kind) {
    TWakeAtDeadline deadline(*FDisplay, std::chrono::seconds(10));
    std::string passed;
    for (;;) {
      TDisplayEvent e = FDisplay->WaitEvent();
      if (e.Kind == Kind) return e;
      if (e.Kind == TKind::Wake && deadline.Passed()) {
        ADD_FAILURE() << "no " << KindName(Kind) << " within 10 s; came instead:" << passed;
        return e;
      }
      passed += " [" + Describe(e) + "]";
    }
  }

  // Marks the end of what was sent with a WM_DELETE_WINDOW and returns every event before the
  // Close it gives: what reached the window, nothing more and nothing less.
  std::vector<std::string> EventsBeforeMark() {
    FProbe->SendDeleteWindow(FWindow);
    std::vector<std::string> seen;
    for (TDisplayEvent e = FDisplay->WaitEvent(); e.Kind != TKind::Close; e = FDisplay->WaitEvent())
      seen.push_back(Describe(e));
    return seen;
  }

  std::unique_ptr<TDisplay> FDisplay;
  std::unique_ptr<TX11Probe> FProbe;
  TWindowId FWindow = 0;
};

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

struct TOpenFailure {
  const char* Name;
  const char* Display;  // DISPLAY, or nullptr for unset
  const char* Error;
};

class X11DisplayOpenTest : public ::testing::TestWithParam<TOpenFailure> {};

TEST_P(X11DisplayOpenTest, FailureNamesTheDisplayTried) {
  TDisplayVariable variable(GetParam().Display);
  std::string error;
  EXPECT_EQ(OpenX11Display(error), nullptr);
  EXPECT_EQ(error, GetParam().Error);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, X11DisplayOpenTest,
    ::testing::Values(TOpenFailure{"Bogus", ":not-a-display",
                                   R"(cannot open display ":not-a-display")"},
                      TOpenFailure{"Unset", nullptr, "cannot open display (DISPLAY is not set)"}));

TEST(X11DisplayVisualTest, ServerWithoutTrueColorPixelsIsRefusedByName) {
  TPrivateServer server("320x240x16");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  TDisplayVariable variable(server.Name().c_str());
  std::string error;
  EXPECT_EQ(OpenX11Display(error), nullptr);
  EXPECT_EQ(error,
            "display \"" + server.Name() + "\" has no 24-bit TrueColor visual with 32-bit pixels");
}

// ---------------------------------------------------------------------------------------------
// The window's properties
// ---------------------------------------------------------------------------------------------

struct TNames {
  const char* Name;
  const char* Caption;
  const char* AppTitle;
  const char* Latin1Caption;  // what WM_NAME holds
};

class X11WindowNamesTest : public X11DisplayTest, public ::testing::WithParamInterface<TNames> {};

TEST_P(X11WindowNamesTest, CaptionAndClassReachTheWindowManager) {
  const TNames& n = GetParam();
  Create(ParamsOf({200, 100}, n.Caption, n.AppTitle));
  using TText = TX11Probe::TText;
  const auto is = [](const TText& T, const std::string& Type, const std::string& Bytes) {
    return T.Type == Type && T.Bytes == Bytes;
  };
  EXPECT_TRUE(is(FProbe->Text(FWindow, "WM_NAME"), "STRING", n.Latin1Caption));
  EXPECT_TRUE(is(FProbe->Text(FWindow, "_NET_WM_NAME"), "UTF8_STRING", n.Caption));
  EXPECT_TRUE(is(FProbe->Text(FWindow, "_NET_WM_ICON_NAME"), "UTF8_STRING", n.AppTitle));
  const std::string title = n.AppTitle;
  EXPECT_TRUE(is(FProbe->Text(FWindow, "WM_CLASS"), "STRING", title + '\0' + title + '\0'));
}

// A caption in plain ASCII, the program's own, is read back from the running program by
// tests/e2e/window_properties.py, as are its application title and class.
INSTANTIATE_TEST_SUITE_P(Captions, X11WindowNamesTest,
                         ::testing::Values(TNames{"Latin1", "Sort\xC3\xA9r", "Sorter",
                                                  "Sort\xE9r"},  // é
                                           TNames{"BeyondLatin1", "\xCE\xA9mega \xE2\x86\x92 2",
                                                  "omega", "?mega ? 2"}));  // Ω and →

// The hints word for word, no flag more (a window manager would read an input mode flag);
// the size hints that fix the window's size, and the actions openbox allows from them, are
// checked on the running program, at each density, by tests/e2e/window_properties.py.
TEST_F(X11DisplayTest, MotifHintsAskForADialogFrameWithMoveAndCloseOnly) {
  Create(ParamsOf({562, 295}));
  // Motif: flags, functions, decorations, input mode, status.
  constexpr uint32_t functions = 1, decorations = 2, move = 4, close = 32;
  constexpr uint32_t border = 2, title = 8, menu = 16;
  EXPECT_EQ(
      FProbe->Numbers(FWindow, "_MOTIF_WM_HINTS"),
      (std::vector<uint32_t>{functions | decorations, move | close, border | title | menu, 0, 0}));
  const std::vector<std::string> protocols = FProbe->AtomNames(FWindow, "WM_PROTOCOLS");
  EXPECT_NE(std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW"), protocols.end());
}

TEST_F(X11DisplayTest, IconIsPublishedPixelForPixel) {
  const TIconImage icon = PatternIcon();
  Create(ParamsOf({200, 100}, "Korvenel", "Korvenel", &icon));
  std::vector<uint32_t> expected{32, 32};
  expected.insert(expected.end(), icon.Pixels.begin(), icon.Pixels.end());
  EXPECT_EQ(FProbe->Numbers(FWindow, "_NET_WM_ICON"), expected);
}

// ---------------------------------------------------------------------------------------------
// Size and place
// ---------------------------------------------------------------------------------------------

class X11WindowPlaceTest : public X11DisplayTest, public ::testing::WithParamInterface<TSize> {};

// The frame, as openbox reports it, counts: the whole window is centred, never off the top or
// left edge. Openbox says how wide the frame will be once it has finished its own start, which
// on a loaded machine can take longer than the display waits for the answer.
TEST_P(X11WindowPlaceTest, WholeWindowIsCentredOnTheScreen) {
  const TSize client = GetParam();
  Create(ParamsOf(client));
  ASSERT_TRUE(FProbe->AwaitWindowManagerAnswers(10000));
  ShowAndAwaitExpose();
  const TSize screen = FProbe->ScreenSize();
  EXPECT_EQ(FDisplay->ScreenSize(), screen);

  const TRect inner = FProbe->ClientOnScreen(FWindow);
  EXPECT_EQ((TSize{inner.Width(), inner.Height()}), client);
  const std::vector<uint32_t> extents = FProbe->Numbers(FWindow, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(extents.size(), 4u);
  const int32_t left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
  const TSize outer{client.Width + left + right, client.Height + top + bottom};
  EXPECT_EQ(inner.Left - left, std::max(0, (screen.Width - outer.Width) / 2));
  EXPECT_EQ(inner.Top - top, std::max(0, (screen.Height - outer.Height) / 2));
}

// The window at 96 and 120 pixels an inch, centred in its frame, is the running program's, in
// tests/e2e/window_properties.py and tests/e2e/placement.py.
INSTANTIATE_TEST_SUITE_P(Sizes, X11WindowPlaceTest,
                         ::testing::Values(TSize{693, 364},     // odd leftovers to halve
                                           TSize{1100, 500},    // wider than the screen
                                           TSize{400, 900},     // taller than the screen
                                           TSize{1022, 746}));  // frame a row short of it

// What a desktop is made of, set on a server of the test's own, without a window manager, so
// that the window goes exactly where it asks: its RandR monitors, the pointer, the work areas
// of its desktops and the one current, and whether the window manager lists _NET_WORKAREA.
struct TDesktopCase {
  std::string Name;
  std::vector<TMonitor> Monitors;
  TPoint Pointer;
  std::vector<TRect> WorkAreas;  // one a desktop; none: no _NET_WORKAREA at all
  uint32_t CurrentDesktop = 0;
  bool WorkAreaListed = true;
  TSize Client;
  TPoint Origin;        // where the window must be
  std::string Gravity;  // how it asks a window manager to put its frame there
};

class X11DesktopPlaceTest : public ::testing::TestWithParam<TDesktopCase> {};

TEST_P(X11DesktopPlaceTest, WindowGoesToTheMiddleOfTheChosenMonitorInsideItsWorkArea) {
  const TDesktopCase& c = GetParam();
  TPrivateServer server("2048x768x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  TDisplayVariable variable(server.Name().c_str());
  const std::unique_ptr<TX11Probe> probe = TX11Probe::Open();
  ASSERT_TRUE(probe);
  probe->SetMonitors(c.Monitors);
  probe->MovePointer(c.Pointer);
  if (!c.WorkAreas.empty()) {
    std::vector<uint32_t> areas;
    for (const TRect& area : c.WorkAreas)
      areas.insert(areas.end(),
                   {static_cast<uint32_t>(area.Left), static_cast<uint32_t>(area.Top),
                    static_cast<uint32_t>(area.Width()), static_cast<uint32_t>(area.Height())});
    probe->SetNumbers(probe->Root(), "_NET_WORKAREA", areas);
    probe->SetNumbers(probe->Root(), "_NET_CURRENT_DESKTOP", {c.CurrentDesktop});
  }
  probe->SetAtoms(probe->Root(), "_NET_SUPPORTED",
                  c.WorkAreaListed ? std::vector<std::string>{"_NET_WORKAREA"}
                                   : std::vector<std::string>{"_NET_WM_NAME"});

  std::string error;
  const std::unique_ptr<TDisplay> display = OpenX11Display(error);
  ASSERT_TRUE(display) << error;
  display->CreateWindow(ParamsOf(c.Client));
  display->ShowWindow();
  const TWindowId window = X11WindowOf(*display);
  // Mapped where it asked once the server sends its first paint request; the display's
  // requests and the probe's reach the server on two connections, in no fixed order.
  {
    TWakeAtDeadline deadline(*display, std::chrono::seconds(10));
    while (display->WaitEvent().Kind != TKind::Expose)
      ASSERT_FALSE(deadline.Passed()) << "the window was not mapped within 10 s";
  }
  const TRect placed = probe->ClientOnScreen(window);
  EXPECT_EQ((TPoint{placed.Left, placed.Top}), c.Origin);
  EXPECT_EQ(probe->SizeHints(window).Gravity, c.Gravity);
  EXPECT_TRUE(probe->SizeHints(window).UserPositionSet);
}

const TRect leftMonitor = RectOfSize(0, 0, 1024, 768);
const TRect rightMonitor = RectOfSize(1024, 0, 1024, 768);

INSTANTIATE_TEST_SUITE_P(
    Desktops, X11DesktopPlaceTest,
    ::testing::Values(
        TDesktopCase{"PointersMonitorWhenNoneIsPrimary",
                     {{leftMonitor, false}, {rightMonitor, false}},
                     {1500, 100},
                     {},
                     0,
                     true,
                     {562, 295},
                     {1024 + 231, 236},
                     "Center"},
        TDesktopCase{"PrimaryMonitorWhereverThePointerIs",
                     {{leftMonitor, true}, {rightMonitor, false}},
                     {1500, 100},
                     {},
                     0,
                     true,
                     {562, 295},
                     {231, 236},
                     "Center"},
        // Bars off the work area leave the window in the middle of the whole monitor.
        TDesktopCase{"TaskBarAtTheBottom",
                     {{leftMonitor, true}, {rightMonitor, false}},
                     {10, 10},
                     {RectOfSize(0, 0, 2048, 742)},
                     0,
                     true,
                     {562, 295},
                     {231, 236},
                     "Center"},
        TDesktopCase{"PanelAtTheTopOfTheRightMonitor",
                     {{leftMonitor, false}, {rightMonitor, true}},
                     {10, 10},
                     {RectOfSize(0, 30, 2048, 738)},
                     0,
                     true,
                     {562, 295},
                     {1024 + 231, 236},
                     "Center"},
        // A window nearly as tall as the monitor is held below a panel at the top, which its
        // centre would put its title bar under; so the work area that counts shows.
        TDesktopCase{"NearlyAsTallAsTheMonitorBelowAPanel",
                     {{leftMonitor, true}, {rightMonitor, false}},
                     {10, 10},
                     {RectOfSize(0, 30, 2048, 738)},
                     0,
                     true,
                     {562, 740},
                     {231, 30},
                     "North"},
        // The work area spans both monitors; the current desktop's counts.
        TDesktopCase{"WorkAreaOfTheCurrentDesktop",
                     {{leftMonitor, false}, {rightMonitor, true}},
                     {10, 10},
                     {RectOfSize(0, 0, 2048, 768), RectOfSize(0, 40, 2048, 728)},
                     1,
                     true,
                     {562, 740},
                     {1024 + 231, 40},
                     "North"},
        TDesktopCase{"FirstWorkAreaForADesktopBeyondThem",
                     {{leftMonitor, true}, {rightMonitor, false}},
                     {10, 10},
                     {RectOfSize(0, 30, 2048, 738)},
                     3,
                     true,
                     {562, 740},
                     {231, 30},
                     "North"},
        // Left behind by a window manager that does not keep it.
        TDesktopCase{"WorkAreaNotListedCountsForNothing",
                     {{leftMonitor, true}, {rightMonitor, false}},
                     {10, 10},
                     {RectOfSize(0, 30, 2048, 738)},
                     0,
                     false,
                     {562, 740},
                     {231, 14},
                     "Center"},
        // Larger than the monitor: held at its edge, where it does not fit, by that edge.
        TDesktopCase{"WiderThanTheMonitor",
                     {{leftMonitor, false}, {rightMonitor, true}},
                     {10, 10},
                     {},
                     0,
                     true,
                     {1081, 567},
                     {1024, 100},
                     "West"},
        TDesktopCase{"WiderThanTheMonitorAboveATaskBar",
                     {{leftMonitor, true}, {rightMonitor, false}},
                     {10, 10},
                     {RectOfSize(0, 0, 2048, 742)},
                     0,
                     true,
                     {1081, 567},
                     {0, 100},
                     "West"},
        TDesktopCase{"TallerThanTheMonitor",
                     {{leftMonitor, false}, {rightMonitor, true}},
                     {10, 10},
                     {},
                     0,
                     true,
                     {400, 900},
                     {1024 + 312, 0},
                     "North"},
        TDesktopCase{"LargerThanTheMonitorBothWays",
                     {{leftMonitor, false}, {rightMonitor, true}},
                     {10, 10},
                     {RectOfSize(0, 30, 2048, 738)},
                     0,
                     true,
                     {1100, 900},
                     {1024, 30},
                     "NorthWest"}),
    [](const ::testing::TestParamInfo<TDesktopCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

struct TKeyCase {
  const char* KeyName;  // an X key symbol
  const char* Key;      // what the program sees
};

void PrintTo(const TKeyCase& Case, std::ostream* Out) {
  *Out << Case.KeyName;
}

class X11KeyTest : public X11DisplayTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(X11KeyTest, KeyPressAndReleaseBecomeKeyDownAndKeyUp) {
  Create(ParamsOf({100, 100}));
  FProbe->SendKey(FWindow, GetParam().KeyName, true);
  FProbe->SendKey(FWindow, GetParam().KeyName, false);
  const std::string key = GetParam().Key;
  EXPECT_EQ(EventsBeforeMark(), (std::vector<std::string>{"KeyDown " + key, "KeyUp " + key}));
}

// The display contract's cases send space, Return, Tab and Escape; these are another symbol of
// a key the program knows, and symbols of keys it does not.
INSTANTIATE_TEST_SUITE_P(Keys, X11KeyTest,
                         ::testing::Values(TKeyCase{"KP_Enter", "Enter"}, TKeyCase{"a", "Other"},
                                           TKeyCase{"F1", "Other"}));

struct TPointerCase {
  const char* Name;
  std::function<void(TX11Probe&, TWindowId)> Send;
  std::vector<std::string> Seen;
};

class X11PointerTest : public X11DisplayTest, public ::testing::WithParamInterface<TPointerCase> {};

// The left button is the display contract's; the others mean nothing to the program, and
// motion on either side of one is not motion in a row.
TEST_P(X11PointerTest, OtherButtonsAreNotReported) {
  Create(ParamsOf({100, 100}));
  GetParam().Send(*FProbe, FWindow);
  EXPECT_EQ(EventsBeforeMark(), GetParam().Seen);
}

INSTANTIATE_TEST_SUITE_P(Pointer, X11PointerTest,
                         ::testing::Values(TPointerCase{"OtherButtons",
                                                        [](TX11Probe& P, TWindowId W) {
                                                          for (unsigned B : {2u, 3u, 4u}) {
                                                            P.SendButton(W, B, true, {5, 5});
                                                            P.SendButton(W, B, false, {5, 5});
                                                          }
                                                        },
                                                        {}},
                                           TPointerCase{"Motion",
                                                        [](TX11Probe& P, TWindowId W) {
                                                          // Apart, so that they are not one.
                                                          P.SendMotion(W, {0, 0});
                                                          P.SendButton(W, 2, true, {0, 0});
                                                          P.SendMotion(W, {99, 7});
                                                        },
                                                        {"MouseMove 0,0", "MouseMove 99,7"}}));

// The server splits an exposed region into rectangles, the last with count 0: one event that
// holds each of them, so that only they are painted, and the next run is the next event.
TEST_F(X11DisplayTest, ExposeRectanglesOfOneRegionAreOneEvent) {
  Create(ParamsOf({100, 100}));
  FProbe->SendExpose(FWindow, RectOfSize(0, 0, 10, 10), 2);
  FProbe->SendExpose(FWindow, RectOfSize(20, 5, 5, 5), 1);
  FProbe->SendExpose(FWindow, RectOfSize(3, 30, 4, 4), 0);
  FProbe->SendExpose(FWindow, RectOfSize(50, 60, 1, 2), 0);
  EXPECT_EQ(EventsBeforeMark(), (std::vector<std::string>{"Expose 0,0-10,10 20,5-25,10 3,30-7,34",
                                                          "Expose 50,60-51,62"}));
}

// What the server itself exposes when something over the window moves partly off it: the
// L-shaped strip it leaves, as the server's two rectangles, not the window or their bounds.
TEST_F(X11DisplayTest, AnUncoveredStripIsExposedAsItsRectangles) {
  Create(ParamsOf({300, 200}));
  ShowAndAwaitExpose();
  NextOf(TKind::FocusIn);
  EventsBeforeMark();
  const TRect client = FProbe->ClientOnScreen(FWindow);
  const TWindowId cover = FProbe->Cover(RectOfSize(client.Left + 20, client.Top + 10, 100, 80));
  FProbe->MoveWindow(cover, {client.Left + 50, client.Top + 40});
  EXPECT_EQ(EventsBeforeMark(), std::vector<std::string>{"Expose 20,10-120,40 20,40-50,90"});
  FProbe->DestroyWindow(cover);
  EXPECT_EQ(EventsBeforeMark(), std::vector<std::string>{"Expose 50,40-150,120"});
}

TEST_F(X11DisplayTest, FocusFollowsTheServersFocus) {
  Create(ParamsOf({100, 100}));
  ShowAndAwaitExpose();
  FProbe->SetFocus(FWindow);
  NextOf(TKind::FocusIn);
  FProbe->SetFocus(FProbe->Root());
  EXPECT_EQ(Describe(NextOf(TKind::FocusOut)), "FocusOut");
  FProbe->SetFocus(FWindow);
  EXPECT_EQ(Describe(NextOf(TKind::FocusIn)), "FocusIn");
}

struct TFocusCase {
  const char* Name;
  std::vector<std::pair<bool, bool>> Sent;  // (in, by a grab) for each event
  std::vector<std::string> Seen;
};

class X11FocusTest : public X11DisplayTest, public ::testing::WithParamInterface<TFocusCase> {};

// The window manager grabs the keyboard for its shortcuts and menus while the window stays the
// active one; that, and a repeated notice, is no change of focus.
TEST_P(X11FocusTest, OnlyChangesOfTheActiveWindowAreReported) {
  Create(ParamsOf({100, 100}));
  for (auto [In, ByGrab] : GetParam().Sent)
    FProbe->SendFocus(FWindow, In, ByGrab);
  EXPECT_EQ(EventsBeforeMark(), GetParam().Seen);
}

INSTANTIATE_TEST_SUITE_P(
    Focus, X11FocusTest,
    ::testing::Values(TFocusCase{"Repeated",
                                 {{true, false}, {true, false}, {false, false}, {false, false}},
                                 {"FocusIn", "FocusOut"}},
                      TFocusCase{
                          "Grabbed", {{true, false}, {false, true}, {true, true}}, {"FocusIn"}}));

// ---------------------------------------------------------------------------------------------
// The window manager
// ---------------------------------------------------------------------------------------------

struct TCloseCommand {
  const char* Name;
  std::function<void(TX11Probe&, TWindowId)> Give;
};

class X11CloseTest : public X11DisplayTest, public ::testing::WithParamInterface<TCloseCommand> {};

// openbox asks the window to close with WM_DELETE_WINDOW; had the window not taken that
// protocol, openbox would cut its connection and the test process would end with code 1.
TEST_P(X11CloseTest, WindowManagersCloseCommandIsClose) {
  Create(ParamsOf({300, 200}));
  ShowAndAwaitExpose();
  NextOf(TKind::FocusIn);
  GetParam().Give(*FProbe, FWindow);
  EXPECT_EQ(Describe(NextOf(TKind::Close)), "Close");
}

INSTANTIATE_TEST_SUITE_P(Commands, X11CloseTest,
                         ::testing::Values(TCloseCommand{"NetCloseWindow",
                                                         [](TX11Probe& P, TWindowId W) {
                                                           P.AskWindowManagerToClose(W);
                                                         }},
                                           TCloseCommand{
                                               "AltF4", [](TX11Probe&, TWindowId) {
                                                 ASSERT_EQ(std::system("xdotool key alt+F4"), 0);
                                               }}));

TEST_F(X11DisplayTest, PingIsAnsweredAndNotReported) {
  Create(ParamsOf({100, 100}));
  FProbe->SendPing(FWindow, 4242);
  EXPECT_EQ(EventsBeforeMark(), std::vector<std::string>{});
  EXPECT_TRUE(FProbe->AwaitPong(4242, 5000));
}

// ---------------------------------------------------------------------------------------------
// Density
// ---------------------------------------------------------------------------------------------

struct TDpiCase {
  const char* Name;
  const char* Resources;
  std::optional<int32_t> Dpi;
};

class X11DpiParseTest : public ::testing::TestWithParam<TDpiCase> {};

TEST_P(X11DpiParseTest, XftDpiIsFoundAsXftFindsIt) {
  EXPECT_EQ(DpiFromResources(GetParam().Resources), GetParam().Dpi);
}

INSTANTIATE_TEST_SUITE_P(
    Resources, X11DpiParseTest,
    ::testing::Values(
        TDpiCase{"NoResources", nullptr, {}}, TDpiCase{"Empty", "", {}},
        TDpiCase{"AsXrdbWritesIt", "Xft.dpi:\t120\n", 120},
        TDpiCase{"AmongOthers", "Xft.antialias:\t1\nXft.dpi:\t144\nXft.rgba:\tnone\n", 144},
        TDpiCase{"Fraction", "Xft.dpi: 96.6", 97}, TDpiCase{"Wildcard", "*dpi: 110\n", 110},
        TDpiCase{"ExactBeatsWildcard", "Xft.dpi: 130\n*dpi: 110\n", 130},
        TDpiCase{"LaterReplacesEarlier", "Xft.dpi: 100\nXft.dpi: 150\n", 150},
        TDpiCase{"TrailingBlank", "Xft.dpi: 120 \n", 120}, TDpiCase{"Zero", "Xft.dpi: 0\n", {}},
        TDpiCase{"Negative", "Xft.dpi: -96\n", {}}, TDpiCase{"Word", "Xft.dpi: lots\n", {}},
        TDpiCase{"BelowHalf", "Xft.dpi: 0.4\n", {}},
        // Any density is read as it is written; the layout bounds it to a real screen's.
        TDpiCase{"Huge", "Xft.dpi: 10001\n", 10001},
        TDpiCase{"BeyondInt32", "Xft.dpi: 1e12\n", INT32_MAX},
        TDpiCase{"Unit", "Xft.dpi: 120dpi\n", {}},
        TDpiCase{"OtherResource", "Xcursor.size: 24\n", {}},
        TDpiCase{"Comment", "! Xft.dpi: 120\n", {}}));

struct TServerDpiCase {
  const char* Name;
  const char* Resources;  // the root window's RESOURCE_MANAGER, or nullptr for none
  int32_t Dpi;
};

class X11ServerDpiTest : public ::testing::TestWithParam<TServerDpiCase> {};

// The display reads the resources the server holds when it connects, as xrdb leaves them.
TEST_P(X11ServerDpiTest, DensityComesFromTheServersResources) {
  std::unique_ptr<TX11Probe> probe = TX11Probe::Open();
  ASSERT_TRUE(probe);
  if (GetParam().Resources) probe->SetText(probe->Root(), "RESOURCE_MANAGER", GetParam().Resources);
  std::string error;
  std::unique_ptr<TDisplay> display = OpenX11Display(error);
  ASSERT_TRUE(display) << error;
  EXPECT_EQ(display->PixelsPerInch(), GetParam().Dpi);
}

INSTANTIATE_TEST_SUITE_P(Servers, X11ServerDpiTest,
                         ::testing::Values(TServerDpiCase{"NoResources", nullptr, 96},
                                           TServerDpiCase{"XftDpi", "Xft.dpi:\t120\n", 120},
                                           TServerDpiCase{"Others", "Xft.antialias:\t1\n", 96}));

// The window's text comes from FreeType over the system's font configuration, the same engine
// every call: the design font measures as the metric-compatible font does.
TEST_F(X11DisplayTest, TextIsDrawnWithFreeTypeOverTheSystemsFonts) {
  const TFontSpec font{"MS Sans Serif", -11, 0};
  TFontEngine& fonts = FDisplay->Fonts();
  EXPECT_EQ(&FDisplay->Fonts(), &fonts);
  EXPECT_EQ(fonts.Measure(font, "0").Height, 13);
  EXPECT_EQ(fonts.Measure(font, "Start Sorting").Width,
            MakeFreeTypeFonts()->Measure(font, "Start Sorting").Width);
}

// ---------------------------------------------------------------------------------------------
// Failures while running
// ---------------------------------------------------------------------------------------------

TEST_F(X11DisplayTest, ProtocolErrorIsReportedAndTheProgramGoesOn) {
  Create(ParamsOf({100, 100}));
  ::testing::internal::CaptureStderr();
  FProbe->ProvokeBadWindow();
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("korvenel: X error on display"), std::string::npos) << report;
  EXPECT_NE(report.find("BadWindow"), std::string::npos) << report;
  EXPECT_EQ(EventsBeforeMark(), std::vector<std::string>{});
}

struct TWindowLostCase {
  const char* Name;
  bool Shown;
  // What the program does after the window's destruction, before it next waits.
  std::function<void(TDisplay&)> Then;
};

class X11WindowLostTest : public X11DisplayTest,
                          public ::testing::WithParamInterface<TWindowLostCase> {};

// Another client destroys the window. The display reports it as lost, once the program waits
// again and from then on, and nothing the program does with the window in between (presenting
// rows, as a worker's exchanges do mid-race) or afterwards (closing the display, which
// destroys the window) writes to standard error.
TEST_P(X11WindowLostTest, DestroyedWindowIsLostWithoutErrors) {
  Create(ParamsOf({200, 100}));
  if (GetParam().Shown) ShowAndAwaitExpose();
  ::testing::internal::CaptureStderr();
  FProbe->DestroyWindow(FWindow);
  GetParam().Then(*FDisplay);
  const TDisplayEvent lost = NextOf(TKind::Lost);
  ASSERT_EQ(Describe(lost), "Lost") << ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lost.Message, std::string("the window was destroyed by another program on display ") +
                              std::getenv("DISPLAY"));
  EXPECT_EQ(Describe(FDisplay->WaitEvent()), "Lost");
  TSurface surface;
  surface.Resize(200, 100, 0);
  FDisplay->PresentAreas(surface, std::array{surface.Bounds()});
  FDisplay.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(States, X11WindowLostTest,
                         ::testing::Values(TWindowLostCase{"Hidden", false, [](TDisplay&) {}},
                                           TWindowLostCase{"Shown", true, [](TDisplay&) {}},
                                           TWindowLostCase{"PresentingRows", true, [](TDisplay& D) {
                                                             TSurface surface;
                                                             surface.Resize(200, 100, 0x00FF0000);
                                                             for (int32_t y = 0; y < 100; ++y)
                                                               D.PresentAreas(surface,
                                                                              std::array{RectOfSize(
                                                                                  0, y, 200, 1)});
                                                           }}));

struct TLostCase {
  const char* Name;
  std::function<void(TDisplay&)> Use;
};

class X11LostTest : public ::testing::TestWithParam<TLostCase> {};

// The server dies under an open display. Whatever the display does next, the process ends at
// once with code 1 and one line naming the display. Writing to the dead connection must not
// kill the process with SIGPIPE instead.
TEST_P(X11LostTest, LostConnectionEndsTheProcessWithOneLine) {
  TPrivateServer server("320x240x24");
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  std::unique_ptr<TDisplay> display;
  {
    TDisplayVariable variable(server.Name().c_str());
    std::string error;
    display = OpenX11Display(error);
    ASSERT_TRUE(display) << error;
  }
  display->CreateWindow(ParamsOf({100, 100}));
  display->ShowWindow();
  server.Stop();
  EXPECT_EXIT(GetParam().Use(*display), ::testing::ExitedWithCode(1),
              "^korvenel: lost the connection to display " + server.Name() + "\n$");
  // This process still holds the dead connection; closing it would end the process too. It
  // is kept where the leak checker can still see it.
  static auto* kept = new std::vector<std::unique_ptr<TDisplay>>;
  kept->push_back(std::move(display));
}

INSTANTIATE_TEST_SUITE_P(Uses, X11LostTest,
                         ::testing::Values(TLostCase{"WaitEvent",
                                                     [](TDisplay& D) {
                                                       // Events that came before the end are still
                                                       // taken.
                                                       for (;;)
                                                         D.WaitEvent();
                                                     }},
                                           TLostCase{"Present", [](TDisplay& D) {
                                                       TSurface Surface;
                                                       Surface.Resize(100, 100, 0);
                                                       D.PresentAreas(Surface,
                                                                      std::array{Surface.Bounds()});
                                                     }}));

}  // namespace
}  // namespace korvenel
