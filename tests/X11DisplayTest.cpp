// The X11 display against a real X server. CTest runs every case under scripts/with-xserver,
// on an Xvfb screen of 1024 by 768 with openbox managing it, a server of its own per case. A
// second client, TX11Probe, reads what the server holds and sends events as the server or the
// window manager would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "platform/forms/Display.h"
#include "platform/graphics/Surface.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Fonts.h"
#include "platform/x11/X11Resources.h"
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

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

// The windows' background, a grey that no server fills a window with by itself.
constexpr TPixel Face = 0xD4D0C8;

TIconImage PatternIcon() {
  TIconImage Icon{32, 32, {}};
  for (uint32_t I = 0; I < 32 * 32; ++I)
    Icon.Pixels.push_back(0xFF000000u | (I * 0x010307u));
  return Icon;
}

TWindowParams ParamsOf(TSize Client, const std::string& Caption = "Korvenel",
                   const std::string& AppTitle = "Korvenel", const TIconImage* Icon = nullptr) {
  return {Client.Width, Client.Height, Caption, AppTitle, Icon, Face};
}

const char* KindName(TKind Kind) {
  static const char* const Names[] = {"None",    "Wake",      "Expose",  "MouseDown",
                                      "MouseUp", "MouseMove", "KeyDown", "KeyUp",
                                      "FocusIn", "FocusOut",  "Close",   "Lost"};
  return Names[static_cast<int>(Kind)];
}

const char* KeyName(TKey Key) {
  static const char* const Names[] = {"None", "Space", "Enter", "Tab", "Escape", "Other"};
  return Names[static_cast<int>(Key)];
}

// An event as one line, the way the tables below write what they expect.
std::string Describe(const TDisplayEvent& E) {
  std::string Text = KindName(E.Kind);
  switch (E.Kind) {
    case TKind::Expose:
      return Text + " " + std::to_string(E.Area.Left) + "," + std::to_string(E.Area.Top) + "-" +
             std::to_string(E.Area.Right) + "," + std::to_string(E.Area.Bottom);
    case TKind::MouseDown:
    case TKind::MouseUp:
    case TKind::MouseMove:
      return Text + " " + std::to_string(E.X) + "," + std::to_string(E.Y);
    case TKind::KeyDown:
    case TKind::KeyUp:
      return Text + " " + KeyName(E.Key);
    default:
      return Text;
  }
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
    if (const char* Old = std::getenv("DISPLAY")) FOld = Old;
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
    int Pipe[2];
    if (pipe(Pipe) != 0) return;
    fcntl(Pipe[0], F_SETFD, FD_CLOEXEC);  // only the write end goes to Xvfb
    FPid = Spawn(Screen, Pipe[1]);
    close(Pipe[1]);
    std::string Number;
    char C;
    while (read(Pipe[0], &C, 1) == 1 && C != '\n')
      Number += C;
    close(Pipe[0]);
    if (!Number.empty()) FName = ":" + Number;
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
    const std::string Fd = std::to_string(DisplayFd);
    const char* Args[] = {"Xvfb",         "-displayfd", Fd.c_str(), "-screen",  "0",
                          Screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t Pid = -1;
    if (posix_spawnp(&Pid, "Xvfb", &Actions, nullptr, const_cast<char**>(Args), environ) != 0)
      Pid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    return Pid;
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
    std::string Error;
    Display = OpenX11Display(Error);
    ASSERT_TRUE(Display) << Error;
    Probe = TX11Probe::Open();
    ASSERT_TRUE(Probe);
  }

  // The window stays hidden unless shown, so that only the probe's events reach it.
  void Create(const TWindowParams& Params) {
    Display->CreateWindow(Params);
    Window = X11WindowOf(*Display);
    ASSERT_NE(Window, 0u);
  }

  // Shows the window and waits for its first paint request, which comes once it is mapped in
  // its frame at its place.
  void ShowAndAwaitExpose() {
    Display->ShowWindow();
    NextOf(TKind::Expose);
  }

  // The next event of Kind, passing over others: a shown window also gets focus and exposes.
  TDisplayEvent NextOf(TKind Kind) {
    for (;;) {
      TDisplayEvent E = Display->WaitEvent();
      if (E.Kind == Kind) return E;
    }
  }

  // Marks the end of what was sent with a WM_DELETE_WINDOW and returns every event before the
  // Close it gives: what reached the window, nothing more and nothing less.
  std::vector<std::string> EventsBeforeMark() {
    Probe->SendDeleteWindow(Window);
    std::vector<std::string> Seen;
    for (TDisplayEvent E = Display->WaitEvent(); E.Kind != TKind::Close; E = Display->WaitEvent())
      Seen.push_back(Describe(E));
    return Seen;
  }

  std::unique_ptr<TDisplay> Display;
  std::unique_ptr<TX11Probe> Probe;
  TWindowId Window = 0;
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
  TDisplayVariable Variable(GetParam().Display);
  std::string Error;
  EXPECT_EQ(OpenX11Display(Error), nullptr);
  EXPECT_EQ(Error, GetParam().Error);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, X11DisplayOpenTest,
    ::testing::Values(TOpenFailure{"Bogus", ":not-a-display",
                                   R"(korvenel: cannot open display ":not-a-display")"},
                      TOpenFailure{"Unset", nullptr,
                                   "korvenel: cannot open display (DISPLAY is not set)"}));

TEST(X11DisplayVisualTest, ServerWithoutTrueColorPixelsIsRefusedByName) {
  TPrivateServer Server("320x240x16");
  ASSERT_FALSE(Server.Name().empty()) << "Xvfb did not start";
  TDisplayVariable Variable(Server.Name().c_str());
  std::string Error;
  EXPECT_EQ(OpenX11Display(Error), nullptr);
  EXPECT_EQ(Error, "korvenel: display \"" + Server.Name() +
                       "\" has no 24-bit TrueColor visual with 32-bit pixels");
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
  const TNames& N = GetParam();
  Create(ParamsOf({200, 100}, N.Caption, N.AppTitle));
  using TText = TX11Probe::TText;
  const auto Is = [](const TText& T, const std::string& Type, const std::string& Bytes) {
    return T.Type == Type && T.Bytes == Bytes;
  };
  EXPECT_TRUE(Is(Probe->Text(Window, "WM_NAME"), "STRING", N.Latin1Caption));
  EXPECT_TRUE(Is(Probe->Text(Window, "_NET_WM_NAME"), "UTF8_STRING", N.Caption));
  EXPECT_TRUE(Is(Probe->Text(Window, "_NET_WM_ICON_NAME"), "UTF8_STRING", N.AppTitle));
  const std::string Title = N.AppTitle;
  EXPECT_TRUE(Is(Probe->Text(Window, "WM_CLASS"), "STRING", Title + '\0' + Title + '\0'));
}

INSTANTIATE_TEST_SUITE_P(Captions, X11WindowNamesTest,
                         ::testing::Values(TNames{"Ascii", "Korvenel", "Korvenel", "Korvenel"},
                                           TNames{"Latin1", "Sort\xC3\xA9r", "Sorter",
                                                  "Sort\xE9r"},  // é
                                           TNames{"BeyondLatin1", "\xCE\xA9mega \xE2\x86\x92 2",
                                                  "omega", "?mega ? 2"}));  // Ω and →

TEST_F(X11DisplayTest, FixedSizeDialogFrameWithMoveAndCloseOnly) {
  Create(ParamsOf({562, 295}));
  const TX11Probe::TSizeHints Hints = Probe->SizeHints(Window);
  EXPECT_TRUE(Hints.MinSizeSet && Hints.MaxSizeSet);
  EXPECT_EQ(Hints.MinSize, (TSize{562, 295}));
  EXPECT_EQ(Hints.MaxSize, (TSize{562, 295}));

  // Motif: flags, functions, decorations, input mode, status.
  constexpr uint32_t Functions = 1, Decorations = 2, Move = 4, Close = 32;
  constexpr uint32_t Border = 2, Title = 8, Menu = 16;
  EXPECT_EQ(
      Probe->Numbers(Window, "_MOTIF_WM_HINTS"),
      (std::vector<uint32_t>{Functions | Decorations, Move | Close, Border | Title | Menu, 0, 0}));
  const std::vector<std::string> Protocols = Probe->AtomNames(Window, "WM_PROTOCOLS");
  EXPECT_NE(std::find(Protocols.begin(), Protocols.end(), "WM_DELETE_WINDOW"), Protocols.end());

  // What openbox makes of the hints. It offers minimising whatever the hints say, so that is
  // not checked here.
  ShowAndAwaitExpose();
  const std::vector<std::string> Actions = Probe->AtomNames(Window, "_NET_WM_ALLOWED_ACTIONS");
  const auto Allowed = [&](const char* Action) {
    return std::find(Actions.begin(), Actions.end(), Action) != Actions.end();
  };
  EXPECT_TRUE(Allowed("_NET_WM_ACTION_MOVE"));
  EXPECT_TRUE(Allowed("_NET_WM_ACTION_CLOSE"));
  EXPECT_FALSE(Allowed("_NET_WM_ACTION_RESIZE"));
  EXPECT_FALSE(Allowed("_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_FALSE(Allowed("_NET_WM_ACTION_MAXIMIZE_VERT"));
}

TEST_F(X11DisplayTest, IconIsPublishedPixelForPixel) {
  const TIconImage Icon = PatternIcon();
  Create(ParamsOf({200, 100}, "Korvenel", "Korvenel", &Icon));
  std::vector<uint32_t> Expected{32, 32};
  Expected.insert(Expected.end(), Icon.Pixels.begin(), Icon.Pixels.end());
  EXPECT_EQ(Probe->Numbers(Window, "_NET_WM_ICON"), Expected);
}

// ---------------------------------------------------------------------------------------------
// Size and place
// ---------------------------------------------------------------------------------------------

class X11WindowPlaceTest : public X11DisplayTest, public ::testing::WithParamInterface<TSize> {};

// The frame, as openbox reports it, counts: the whole window is centred, never off the top or
// left edge.
TEST_P(X11WindowPlaceTest, WholeWindowIsCentredOnTheScreen) {
  const TSize Client = GetParam();
  Create(ParamsOf(Client));
  ShowAndAwaitExpose();
  const TSize Screen = Probe->ScreenSize();
  EXPECT_EQ(Display->ScreenSize(), Screen);

  const TRect Inner = Probe->ClientOnScreen(Window);
  EXPECT_EQ((TSize{Inner.Width(), Inner.Height()}), Client);
  const std::vector<uint32_t> Extents = Probe->Numbers(Window, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(Extents.size(), 4u);
  const int32_t Left = Extents[0], Right = Extents[1], Top = Extents[2], Bottom = Extents[3];
  const TSize Outer{Client.Width + Left + Right, Client.Height + Top + Bottom};
  EXPECT_EQ(Inner.Left - Left, std::max(0, (Screen.Width - Outer.Width) / 2));
  EXPECT_EQ(Inner.Top - Top, std::max(0, (Screen.Height - Outer.Height) / 2));
}

INSTANTIATE_TEST_SUITE_P(Sizes, X11WindowPlaceTest,
                         ::testing::Values(TSize{562, 295},     // the window at 96 pixels an inch
                                           TSize{693, 364},     // odd leftovers to halve
                                           TSize{1100, 500},    // wider than the screen
                                           TSize{400, 900},     // taller than the screen
                                           TSize{1022, 746}));  // frame a row short of it

// ---------------------------------------------------------------------------------------------
// Presenting
// ---------------------------------------------------------------------------------------------

TPixel PatternA(int32_t X, int32_t Y) {
  return (X * 0x9E37u + Y * 0x7F4A7u) & 0xFFFFFF;
}
TPixel PatternB(int32_t X, int32_t Y) {
  return ~PatternA(X, Y) & 0xFFFFFF;
}

void Paint(TSurface& Surface, TPixel (*Pattern)(int32_t, int32_t)) {
  for (int32_t Y = 0; Y < Surface.Height(); ++Y)
    for (int32_t X = 0; X < Surface.Width(); ++X)
      Surface.Row(Y)[X] = Pattern(X, Y);
}

// Where the window's pixels first differ from Expected, or "" when they do not.
std::string Difference(const std::vector<TPixel>& Shown, const std::vector<TPixel>& Expected,
                       int32_t Width) {
  if (Shown.size() != Expected.size())
    return "read " + std::to_string(Shown.size()) + " pixels of " + std::to_string(Expected.size());
  for (size_t I = 0; I < Shown.size(); ++I)
    if (Shown[I] != Expected[I])
      return "at (" + std::to_string(I % Width) + ", " + std::to_string(I / Width) +
             "): " + std::to_string(Shown[I]) + " instead of " + std::to_string(Expected[I]);
  return "";
}

constexpr TSize PresentSize{562, 295};

class X11PresentTest : public X11DisplayTest {
 protected:
  void SetUp() override {
    X11DisplayTest::SetUp();
    Create(ParamsOf(PresentSize));
    ShowAndAwaitExpose();
    Surface.Resize(PresentSize.Width, PresentSize.Height, 0);
  }
  std::vector<TPixel> Shown() {
    return Probe->Pixels(Window, RectOfSize(0, 0, PresentSize.Width, PresentSize.Height));
  }
  TSurface Surface;
};

TEST_F(X11PresentTest, WindowShowsItsBackgroundBeforeTheFirstPresent) {
  const std::vector<TPixel> Expected(PresentSize.Width * PresentSize.Height, Face);
  EXPECT_EQ(Difference(Shown(), Expected, PresentSize.Width), "");
}

TEST_F(X11PresentTest, WholeSurfaceArrivesExactly) {
  Paint(Surface, PatternA);
  Display->Present(Surface, Surface.Bounds());
  const std::vector<TPixel> Expected(Surface.Data(),
                                     Surface.Data() + PresentSize.Width * PresentSize.Height);
  EXPECT_EQ(Difference(Shown(), Expected, PresentSize.Width), "");
}

class X11PresentAreaTest : public X11PresentTest, public ::testing::WithParamInterface<TRect> {};

// The surface changes everywhere, but only the presented area may change on the screen.
TEST_P(X11PresentAreaTest, OnlyTheAreaChangesOnTheScreen) {
  const TRect Area = GetParam();
  Paint(Surface, PatternA);
  Display->Present(Surface, Surface.Bounds());
  Paint(Surface, PatternB);
  Display->Present(Surface, Area);
  std::vector<TPixel> Expected;
  for (int32_t Y = 0; Y < PresentSize.Height; ++Y)
    for (int32_t X = 0; X < PresentSize.Width; ++X)
      Expected.push_back(Area.Contains({X, Y}) ? PatternB(X, Y) : PatternA(X, Y));
  EXPECT_EQ(Difference(Shown(), Expected, PresentSize.Width), "");
}

INSTANTIATE_TEST_SUITE_P(
    Areas, X11PresentAreaTest,
    ::testing::Values(RectOfSize(8, 100, 169, 2),  // a bar's two rows in a panel
                      RectOfSize(0, 0, 1, 1),
                      RectOfSize(PresentSize.Width - 5, PresentSize.Height - 2, 50, 50),  // clipped
                      RectOfSize(-10, 40, 30, 3)));                                       // clipped

// ---------------------------------------------------------------------------------------------
// Waking
// ---------------------------------------------------------------------------------------------

// The scheduler's state of a thread: 'S' while it sleeps in a blocking call.
char StateOf(pid_t Thread) {
  std::ifstream Stat("/proc/self/task/" + std::to_string(Thread) + "/stat");
  std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  const size_t End = Text.rfind(')');
  return End == std::string::npos || End + 2 >= Text.size() ? '?' : Text[End + 2];
}

// The waker waits until the main thread sleeps, so the wake meets a blocked WaitEvent. A
// WaitEvent that spins instead of sleeping never lets it see that, and fails the test.
TEST_F(X11DisplayTest, WakeFromAnotherThreadEndsABlockedWait) {
  Create(ParamsOf({100, 100}));
  const pid_t Main = static_cast<pid_t>(syscall(SYS_gettid));
  std::atomic<bool> SawSleep{false};
  std::thread Waker([&] {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!SawSleep && std::chrono::steady_clock::now() < Deadline) {
      SawSleep = StateOf(Main) == 'S';
      std::this_thread::yield();
    }
    Display->Wake();
  });
  const TDisplayEvent E = Display->WaitEvent();
  Waker.join();
  EXPECT_EQ(Describe(E), "Wake");
  EXPECT_TRUE(SawSleep) << "WaitEvent never slept";
  EXPECT_EQ(EventsBeforeMark(), std::vector<std::string>{});
}

TEST_F(X11DisplayTest, WakesBeforeTheWaitAreOneWakeEvent) {
  Create(ParamsOf({100, 100}));
  for (int I = 0; I < 3; ++I)
    Display->Wake();
  EXPECT_EQ(Describe(Display->WaitEvent()), "Wake");
  EXPECT_EQ(EventsBeforeMark(), std::vector<std::string>{});
}

// Many threads post requests and wake the loop, as Synchronize does; the loop takes them all.
// A wake lost between draining the pipe and clearing the flag leaves the loop asleep with
// requests waiting, and the test never ends.
TEST_F(X11DisplayTest, NoWakeIsLostAmongManyThreads) {
  constexpr int Threads = 4, Posts = 3000;
  std::mutex Lock;
  int Waiting = 0;
  std::vector<std::thread> Posters;
  for (int T = 0; T < Threads; ++T)
    Posters.emplace_back([&] {
      for (int I = 0; I < Posts; ++I) {
        {
          std::lock_guard<std::mutex> Guard(Lock);
          ++Waiting;
        }
        Display->Wake();
      }
    });
  int Taken = 0;
  while (Taken < Threads * Posts) {
    ASSERT_EQ(Describe(Display->WaitEvent()), "Wake");
    std::lock_guard<std::mutex> Guard(Lock);
    Taken += Waiting;
    Waiting = 0;
  }
  for (std::thread& P : Posters)
    P.join();
  EXPECT_EQ(Taken, Threads * Posts);
}

// Threads wake the loop without pause, as three workers do during a race: the wake-up pipe is
// readable at every turn. An event that has reached the connection is still taken at once, by
// the next WaitEvent or, if it was still on its way, the one after.
TEST_F(X11DisplayTest, QueuedEventIsTakenWithinTwoTurnsWhileWakesKeepComing) {
  Create(ParamsOf({100, 100}));
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Wakers;
  for (int T = 0; T < 3; ++T)
    Wakers.emplace_back([&] {
      while (!Stop)
        Display->Wake();
    });
  for (int I = 0; I < 20; ++I)
    ASSERT_EQ(Describe(Display->WaitEvent()), "Wake");
  Probe->SendDeleteWindow(Window);
  int Turns = 0;
  TDisplayEvent E;
  do {
    E = Display->WaitEvent();
    ++Turns;
  } while (E.Kind != TKind::Close && Turns < 10000);
  Stop = true;
  for (std::thread& W : Wakers)
    W.join();
  EXPECT_EQ(Describe(E), "Close");
  EXPECT_LE(Turns, 2);
}

// Input already waiting comes before the wake, each event once, and the wake is not lost: it
// is the next event once the input is taken.
TEST_F(X11DisplayTest, WaitingInputComesBeforeTheWakeAndTheWakeStays) {
  Create(ParamsOf({100, 100}));
  std::vector<std::string> Sent;
  for (int I = 0; I < 20; ++I) {
    Probe->SendMotion(Window, {I, I});
    Sent.push_back("MouseMove " + std::to_string(I) + "," + std::to_string(I));
  }
  Display->Wake();
  EXPECT_EQ(EventsBeforeMark(), Sent);
  EXPECT_EQ(Describe(Display->WaitEvent()), "Wake");
}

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
  Probe->SendKey(Window, GetParam().KeyName, true);
  Probe->SendKey(Window, GetParam().KeyName, false);
  const std::string Key = GetParam().Key;
  EXPECT_EQ(EventsBeforeMark(), (std::vector<std::string>{"KeyDown " + Key, "KeyUp " + Key}));
}

INSTANTIATE_TEST_SUITE_P(Keys, X11KeyTest,
                         ::testing::Values(TKeyCase{"space", "Space"}, TKeyCase{"Return", "Enter"},
                                           TKeyCase{"KP_Enter", "Enter"}, TKeyCase{"Tab", "Tab"},
                                           TKeyCase{"Escape", "Escape"}, TKeyCase{"a", "Other"},
                                           TKeyCase{"F1", "Other"}));

struct TPointerCase {
  const char* Name;
  std::function<void(TX11Probe&, TWindowId)> Send;
  std::vector<std::string> Seen;
};

class X11PointerTest : public X11DisplayTest, public ::testing::WithParamInterface<TPointerCase> {};

TEST_P(X11PointerTest, LeftButtonAndMotionAreReported) {
  Create(ParamsOf({100, 100}));
  GetParam().Send(*Probe, Window);
  EXPECT_EQ(EventsBeforeMark(), GetParam().Seen);
}

INSTANTIATE_TEST_SUITE_P(Pointer, X11PointerTest,
                         ::testing::Values(TPointerCase{"LeftClick",
                                                        [](TX11Probe& P, TWindowId W) {
                                                          P.SendButton(W, 1, true, {12, 34});
                                                          P.SendButton(W, 1, false, {13, 35});
                                                        },
                                                        {"MouseDown 12,34", "MouseUp 13,35"}},
                                           TPointerCase{"OtherButtons",
                                                        [](TX11Probe& P, TWindowId W) {
                                                          for (unsigned B : {2u, 3u, 4u}) {
                                                            P.SendButton(W, B, true, {5, 5});
                                                            P.SendButton(W, B, false, {5, 5});
                                                          }
                                                        },
                                                        {}},
                                           TPointerCase{"Motion",
                                                        [](TX11Probe& P, TWindowId W) {
                                                          P.SendMotion(W, {0, 0});
                                                          P.SendMotion(W, {99, 7});
                                                        },
                                                        {"MouseMove 0,0", "MouseMove 99,7"}}));

// The server splits an exposed region into rectangles, the last with count 0.
TEST_F(X11DisplayTest, ExposeRectanglesOfOneRegionAreOneEvent) {
  Create(ParamsOf({100, 100}));
  Probe->SendExpose(Window, RectOfSize(0, 0, 10, 10), 2);
  Probe->SendExpose(Window, RectOfSize(20, 5, 5, 5), 1);
  Probe->SendExpose(Window, RectOfSize(3, 30, 4, 4), 0);
  Probe->SendExpose(Window, RectOfSize(50, 60, 1, 2), 0);
  EXPECT_EQ(EventsBeforeMark(),
            (std::vector<std::string>{"Expose 0,0-25,34", "Expose 50,60-51,62"}));
}

TEST_F(X11DisplayTest, FocusFollowsTheServersFocus) {
  Create(ParamsOf({100, 100}));
  ShowAndAwaitExpose();
  Probe->SetFocus(Window);
  NextOf(TKind::FocusIn);
  Probe->SetFocus(Probe->Root());
  EXPECT_EQ(Describe(NextOf(TKind::FocusOut)), "FocusOut");
  Probe->SetFocus(Window);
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
    Probe->SendFocus(Window, In, ByGrab);
  EXPECT_EQ(EventsBeforeMark(), GetParam().Seen);
}

INSTANTIATE_TEST_SUITE_P(
    Focus, X11FocusTest,
    ::testing::Values(
        TFocusCase{"InAndOut", {{true, false}, {false, false}}, {"FocusIn", "FocusOut"}},
        TFocusCase{"Repeated",
                   {{true, false}, {true, false}, {false, false}, {false, false}},
                   {"FocusIn", "FocusOut"}},
        TFocusCase{"Grabbed", {{true, false}, {false, true}, {true, true}}, {"FocusIn"}}));

// ---------------------------------------------------------------------------------------------
// The window manager
// ---------------------------------------------------------------------------------------------

TEST_F(X11DisplayTest, DeleteWindowMessageIsClose) {
  Create(ParamsOf({100, 100}));
  Probe->SendDeleteWindow(Window);
  EXPECT_EQ(Describe(Display->WaitEvent()), "Close");
}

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
  GetParam().Give(*Probe, Window);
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
  Probe->SendPing(Window, 4242);
  EXPECT_EQ(EventsBeforeMark(), std::vector<std::string>{});
  EXPECT_TRUE(Probe->AwaitPong(4242, 5000));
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
  std::unique_ptr<TX11Probe> Probe = TX11Probe::Open();
  ASSERT_TRUE(Probe);
  if (GetParam().Resources) Probe->SetText(Probe->Root(), "RESOURCE_MANAGER", GetParam().Resources);
  std::string Error;
  std::unique_ptr<TDisplay> Display = OpenX11Display(Error);
  ASSERT_TRUE(Display) << Error;
  EXPECT_EQ(Display->PixelsPerInch(), GetParam().Dpi);
}

INSTANTIATE_TEST_SUITE_P(Servers, X11ServerDpiTest,
                         ::testing::Values(TServerDpiCase{"NoResources", nullptr, 96},
                                           TServerDpiCase{"XftDpi", "Xft.dpi:\t120\n", 120},
                                           TServerDpiCase{"Others", "Xft.antialias:\t1\n", 96}));

// The window's text comes from FreeType over the system's font configuration, the same engine
// every call: the design font measures as the metric-compatible font does.
TEST_F(X11DisplayTest, TextIsDrawnWithFreeTypeOverTheSystemsFonts) {
  const TFontSpec Font{"MS Sans Serif", -11, 0};
  TFontEngine& Fonts = Display->Fonts();
  EXPECT_EQ(&Display->Fonts(), &Fonts);
  EXPECT_EQ(Fonts.Measure(Font, "0").Height, 13);
  EXPECT_EQ(Fonts.Measure(Font, "Start Sorting").Width,
            MakeFreeTypeFonts()->Measure(Font, "Start Sorting").Width);
}

// ---------------------------------------------------------------------------------------------
// Failures while running
// ---------------------------------------------------------------------------------------------

TEST_F(X11DisplayTest, ProtocolErrorIsReportedAndTheProgramGoesOn) {
  Create(ParamsOf({100, 100}));
  ::testing::internal::CaptureStderr();
  Probe->ProvokeBadWindow();
  const std::string Report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(Report.find("korvenel: X error on display"), std::string::npos) << Report;
  EXPECT_NE(Report.find("BadWindow"), std::string::npos) << Report;
  EXPECT_EQ(EventsBeforeMark(), std::vector<std::string>{});
}

struct TLostCase {
  const char* Name;
  std::function<void(TDisplay&)> Use;
};

class X11LostTest : public ::testing::TestWithParam<TLostCase> {};

// The server dies under an open display. Whatever the display does next, the process ends at
// once with code 1 and one line naming the display. Writing to the dead connection must not
// kill the process with SIGPIPE instead.
TEST_P(X11LostTest, LostConnectionEndsTheProcessWithOneLine) {
  TPrivateServer Server("320x240x24");
  ASSERT_FALSE(Server.Name().empty()) << "Xvfb did not start";
  std::unique_ptr<TDisplay> Display;
  {
    TDisplayVariable Variable(Server.Name().c_str());
    std::string Error;
    Display = OpenX11Display(Error);
    ASSERT_TRUE(Display) << Error;
  }
  Display->CreateWindow(ParamsOf({100, 100}));
  Display->ShowWindow();
  Server.Stop();
  EXPECT_EXIT(GetParam().Use(*Display), ::testing::ExitedWithCode(1),
              "^korvenel: lost the connection to display " + Server.Name() + "\n$");
  // This process still holds the dead connection; closing it would end the process too. It
  // is kept where the leak checker can still see it.
  static auto* kept = new std::vector<std::unique_ptr<TDisplay>>;
  kept->push_back(std::move(Display));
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
                                                       D.Present(Surface, Surface.Bounds());
                                                     }}));

}  // namespace
}  // namespace korvenel
