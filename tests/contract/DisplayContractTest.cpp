// What every display must do, whatever system it is over: the window's pixels as presented,
// the wake from other threads and its place among the events, and input, close requests and
// repaints as their events. Each backend runs these cases through its harness
// (DisplayContract.h) against the system itself.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/Surface.h"
#include "tests/contract/DisplayContract.h"
#include "tests/support/Events.h"
#include "tests/support/ProcessStats.h"

namespace korvenel {

using TKind = TDisplayEvent::TKind;
using TAbility = TDisplayHarness::TAbility;
using testing::Describe;

void PrintTo(const TSize& Size, std::ostream* Out) {
  *Out << Size.Width << "x" << Size.Height;
}

// ---------------------------------------------------------------------------------------------
// The fixture
// ---------------------------------------------------------------------------------------------

namespace {

// The windows' background, a grey that no system fills a window with by itself.
constexpr TPixel Face = 0xD4D0C8;
constexpr TSize WindowSize{200, 120};
// How long NextOrMark gives the display to come up with an event of its own.
constexpr std::chrono::milliseconds MarkDelay(100);

}  // namespace

void DisplayContractTest::SetUp() {
  FHarness = GetParam().MakeHarness();
  std::string error;
  FDisplay = FHarness->Open(error);
  ASSERT_TRUE(FDisplay) << error;
}

void DisplayContractTest::TearDown() {
  FDisplay.reset();
  FHarness.reset();
}

void DisplayContractTest::Create(TSize Client, TPixel Background) {
  const TWindowParams params{Client.Width,       Client.Height, "Korvenel",
                             "KorvenelContract", nullptr,       Background};
  FDisplay->CreateWindow(params);
  FClient = Client;
  FHarness->WindowCreated(*FDisplay, params);
}

void DisplayContractTest::CreateShown(TSize Client, TPixel Background) {
  Create(Client, Background);
  FHarness->Show(*FDisplay);
}

void DisplayContractTest::CreateForInput(TSize Client, TPixel Background) {
  Create(Client, Background);
  if (!FHarness->Lacks(TDisplayHarness::TAbility::InputWhileHidden).empty())
    FHarness->Show(*FDisplay);
}

std::vector<std::string> DisplayContractTest::TakeEvents() {
  FHarness->SendMark();
  std::vector<std::string> events;
  for (TDisplayEvent e = FDisplay->WaitEvent(); !IsMark(e); e = FDisplay->WaitEvent()) {
    events.push_back(Describe(e));
    if (e.Kind == TKind::Lost) break;
  }
  return events;
}

std::string DisplayContractTest::NextOrMark() {
  std::thread marker([this] {
    std::this_thread::sleep_for(MarkDelay);
    FHarness->SendMarkFromAnyThread();
  });
  const TDisplayEvent next = FDisplay->WaitEvent();
  marker.join();
  if (IsMark(next)) return "mark";
  // The mark is still on its way or queued: taken, so that it ends no later wait.
  for (TDisplayEvent e = FDisplay->WaitEvent(); !IsMark(e); e = FDisplay->WaitEvent())
    if (e.Kind == TKind::Lost) break;
  return Describe(next);
}

namespace {

using TEvents = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Presenting
// ---------------------------------------------------------------------------------------------

// Every pixel different from its neighbours, and red, green and blue different in each; Flip
// makes a second pattern that differs from the first in every pixel.
TSurface Pattern(TSize Size, TPixel Flip) {
  TSurface surface;
  surface.Resize(Size.Width, Size.Height, 0);
  for (int32_t y = 0; y < Size.Height; ++y)
    for (int32_t x = 0; x < Size.Width; ++x)
      surface.Row(y)[x] = ((x * 0x9E37u + y * 0x7F4A7u) & 0xFFFFFF) ^ Flip;
  return surface;
}

// Where the window's pixels first differ from Expected, or "" when they do not.
std::string Difference(const std::vector<TPixel>& Shown, const std::vector<TPixel>& Expected,
                       int32_t Width) {
  if (Shown.size() != Expected.size())
    return "read " + std::to_string(Shown.size()) + " pixels of " + std::to_string(Expected.size());
  for (size_t i = 0; i < Shown.size(); ++i)
    if (Shown[i] != Expected[i])
      return "at (" + std::to_string(i % Width) + ", " + std::to_string(i / Width) +
             "): " + std::to_string(Shown[i]) + " instead of " + std::to_string(Expected[i]);
  return "";
}

std::vector<TPixel> PixelsOf(const TSurface& Surface) {
  return {Surface.Data(), Surface.Data() + static_cast<size_t>(Surface.Width()) * Surface.Height()};
}

TEST_P(DisplayContractTest, WindowShowsItsBackgroundBeforeTheFirstPresent) {
  CreateShown(WindowSize, Face);
  const std::vector<TPixel> expected(static_cast<size_t>(WindowSize.Width) * WindowSize.Height,
                                     Face);
  EXPECT_EQ(Difference(FHarness->Pixels(WindowSize), expected, WindowSize.Width), "");
}

TEST_P(DisplayContractTest, WholeSurfaceArrivesExactly) {
  CreateShown(WindowSize, Face);
  const TSurface surface = Pattern(WindowSize, 0);
  FDisplay->PresentAreas(surface, std::array{surface.Bounds()});
  EXPECT_EQ(Difference(FHarness->Pixels(WindowSize), PixelsOf(surface), WindowSize.Width), "");
}

struct TAreaCase {
  const char* Name;
  std::vector<TRect> Areas;  // presented together
};

// The surface changes everywhere, but only the presented areas may change on the screen; an
// area beyond the window is clipped to it.
TEST_P(DisplayContractTest, PresentOfAnAreaChangesOnlyThatArea) {
  CreateShown(WindowSize, Face);
  const TAreaCase cases[] = {
      {"TwoRowsOfABar", {RectOfSize(8, 100, 169, 2)}},
      {"OnePixel", {RectOfSize(0, 0, 1, 1)}},
      {"PastTheBottomRight", {RectOfSize(WindowSize.Width - 5, WindowSize.Height - 2, 50, 50)}},
      {"PastTheLeft", {RectOfSize(-10, 40, 30, 3)}},
      {"SeveralApart", {RectOfSize(3, 4, 17, 26), RectOfSize(50, 60, 20, 20), {190, 0, 200, 1}}},
  };
  const TSurface first = Pattern(WindowSize, 0);
  const TSurface second = Pattern(WindowSize, 0xFFFFFF);
  for (const TAreaCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FDisplay->PresentAreas(first, std::array{first.Bounds()});
    FDisplay->PresentAreas(second, c.Areas);
    std::vector<TPixel> expected;
    for (int32_t y = 0; y < WindowSize.Height; ++y)
      for (int32_t x = 0; x < WindowSize.Width; ++x) {
        bool presented = false;
        for (const TRect& area : c.Areas)
          presented |= area.Contains({x, y});
        expected.push_back(presented ? second.Pixel(x, y) : first.Pixel(x, y));
      }
    EXPECT_EQ(Difference(FHarness->Pixels(WindowSize), expected, WindowSize.Width), "");
  }
}

// ---------------------------------------------------------------------------------------------
// Waking
// ---------------------------------------------------------------------------------------------

// The main thread is already waiting when the other thread wakes it. Nothing is left pending
// after the Wake.
TEST_P(DisplayContractTest, WakeFromAnotherThreadEndsABlockedWait) {
  Create(WindowSize, Face);
  std::thread waker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    FDisplay->Wake();
  });
  const std::string e = Describe(FDisplay->WaitEvent());
  waker.join();
  EXPECT_EQ(e, "Wake");
  EXPECT_EQ(NextOrMark(), "mark");
}

// The waker lets the main thread wait a while before it wakes it, and measures what processor
// time the wait takes meanwhile: a WaitEvent that spins instead of sleeping takes about all of
// it.
TEST_P(DisplayContractTest, ABlockedWaitTakesNoProcessorTime) {
  if (!TThreadTime::Known()) GTEST_SKIP() << "the system keeps no processor time per thread";
  Create(WindowSize, Face);
  const TThreadTime mainThread;
  constexpr std::chrono::milliseconds watched(300);
  std::chrono::microseconds used{};
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::chrono::microseconds before = mainThread.Used();
    std::this_thread::sleep_for(watched);
    used = mainThread.Used() - before;
    FDisplay->Wake();
  });
  const std::string e = Describe(FDisplay->WaitEvent());
  waker.join();
  EXPECT_EQ(e, "Wake");
  EXPECT_LT(used, watched / 2) << "WaitEvent kept the processor busy while it waited";
}

// However many wakes came before the wait, they are one Wake; once it is handed out, the next
// wake gives another.
TEST_P(DisplayContractTest, WakesBeforeTheWaitAreOneWakeEvent) {
  Create(WindowSize, Face);
  std::thread waker([this] {
    for (int i = 0; i < 1000; ++i)
      FDisplay->Wake();
  });
  waker.join();
  FDisplay->Wake();
  EXPECT_EQ(Describe(FDisplay->WaitEvent()), "Wake");
  EXPECT_EQ(NextOrMark(), "mark");
  FDisplay->Wake();
  EXPECT_EQ(Describe(FDisplay->WaitEvent()), "Wake");
  EXPECT_EQ(NextOrMark(), "mark");
}

// Many threads post requests and wake the loop, as Synchronize does; the loop takes them all.
// A wake lost between taking one and clearing its flag leaves the loop asleep with requests
// waiting, and the case never ends.
TEST_P(DisplayContractTest, NoWakeIsLostAmongManyThreads) {
  Create(WindowSize, Face);
  constexpr int threads = 4, posts = 3000;
  std::mutex lock;
  int waiting = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < threads; ++t)
    posters.emplace_back([&] {
      for (int i = 0; i < posts; ++i) {
        {
          std::lock_guard<std::mutex> guard(lock);
          ++waiting;
        }
        FDisplay->Wake();
      }
    });
  int taken = 0;
  while (taken < threads * posts) {
    const std::string e = Describe(FDisplay->WaitEvent());
    if (e != "Wake") {
      ADD_FAILURE() << e << " instead of a Wake";
      break;
    }
    std::lock_guard<std::mutex> guard(lock);
    taken += waiting;
    waiting = 0;
  }
  for (std::thread& p : posters)
    p.join();
  EXPECT_EQ(taken, threads * posts);
}

// Threads wake the loop without pause, as three workers do during a race: a wake is pending
// at every turn. An event that the system has queued is still taken at once, by the next
// WaitEvent or, if it was still on its way, the one after: a close request, or a key's press
// where the user cannot ask to close.
TEST_P(DisplayContractTest, QueuedEventIsTakenWithinTwoTurnsWhileWakesKeepComing) {
  const bool closes = FHarness->Lacks(TAbility::Close).empty();
  const TKind sent = closes ? TKind::Close : TKind::KeyDown;
  CreateForInput(WindowSize, Face);
  std::atomic<bool> stop{false};
  std::vector<std::thread> wakers;
  for (int t = 0; t < 3; ++t)
    wakers.emplace_back([&] {
      while (!stop)
        FDisplay->Wake();
    });
  bool woken = true;
  for (int i = 0; i < 20 && woken; ++i)
    woken = FDisplay->WaitEvent().Kind == TKind::Wake;
  if (closes)
    FHarness->SendClose();
  else
    FHarness->SendKey(TKey::Space, true);
  int turns = 0;
  TDisplayEvent e;
  do {
    e = FDisplay->WaitEvent();
    ++turns;
  } while (e.Kind != sent && turns < 10000);
  stop = true;
  for (std::thread& w : wakers)
    w.join();
  EXPECT_TRUE(woken);
  EXPECT_EQ(Describe(e), closes ? "Close" : "KeyDown Space");
  EXPECT_LE(turns, 2);
}

// Input already waiting comes before the wake, whether the wake came before it or after, each
// event once, and the wake is not lost: it is the next event once the input is taken. Taking
// events without waiting takes the same input, never the Wake, and leaves it where it is.
TEST_P(DisplayContractTest, WaitingInputComesBeforeTheWakeAndTheWakeStays) {
  CreateForInput(WindowSize, Face);
  const auto send = [&](bool WakeFirst) {
    if (WakeFirst) FDisplay->Wake();
    TEvents sent;
    for (int i = 0; i < 10; ++i) {
      FHarness->SendButton(true, {i, i});
      FHarness->SendButton(false, {i, i + 1});
      sent.push_back("MouseDown " + std::to_string(i) + "," + std::to_string(i));
      sent.push_back("MouseUp " + std::to_string(i) + "," + std::to_string(i + 1));
    }
    if (!WakeFirst) FDisplay->Wake();
    return sent;
  };
  for (const bool wakeFirst : {false, true}) {
    SCOPED_TRACE(wakeFirst ? "wake before the input" : "wake after the input");
    TEvents sent = send(wakeFirst);
    TEvents waited;
    for (size_t i = 0; i < sent.size(); ++i)
      waited.push_back(Describe(FDisplay->WaitEvent()));
    EXPECT_EQ(waited, sent);
    EXPECT_EQ(Describe(FDisplay->WaitEvent()), "Wake");
    EXPECT_EQ(NextOrMark(), "mark");

    sent = send(wakeFirst);
    TEvents polled;
    while (std::optional<TDisplayEvent> e = FDisplay->PollEvent())
      polled.push_back(Describe(*e));
    EXPECT_EQ(polled, sent);
    EXPECT_EQ(Describe(FDisplay->WaitEvent()), "Wake");
    EXPECT_EQ(NextOrMark(), "mark");
  }
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

// Pointer motion that has reached the program while it was busy is one move to where the
// pointer is now; what came between two runs of motion keeps its place.
TEST_P(DisplayContractTest, MotionQueuedInARowIsOneMoveToTheLastPosition) {
  CreateForInput(WindowSize, Face);
  for (int i = 0; i < 40; ++i)
    FHarness->SendMotion({i, 2 * i});
  FHarness->SendButton(true, {39, 78});
  for (int i = 0; i < 40; ++i)
    FHarness->SendMotion({99 - i, i});
  EXPECT_EQ(TakeEvents(), (TEvents{"MouseMove 39,78", "MouseDown 39,78", "MouseMove 60,39"}));
}

struct TInputCase {
  const char* Name;
  void (*Send)(TDisplayHarness&);
  TEvents Seen;
};

// A key with no meaning of its own is Other; its release would be the harness's mark, so only
// its press is sent.
TEST_P(DisplayContractTest, InputBecomesItsEvents) {
  CreateForInput(WindowSize, Face);
  const TInputCase cases[] = {
      {"LeftClick",
       [](TDisplayHarness& H) {
         H.SendButton(true, {12, 34});
         H.SendButton(false, {13, 35});
       },
       {"MouseDown 12,34", "MouseUp 13,35"}},
      // Released left of the window, and moved above it, as the pointer is held by the press.
      {"OutsideTheWindow",
       [](TDisplayHarness& H) {
         H.SendButton(true, {2, 7});
         H.SendMotion({12, -3});
         H.SendButton(false, {-5, 7});
       },
       {"MouseDown 2,7", "MouseMove 12,-3", "MouseUp -5,7"}},
      {"Space",
       [](TDisplayHarness& H) {
         H.SendKey(TKey::Space, true);
         H.SendKey(TKey::Space, false);
       },
       {"KeyDown Space", "KeyUp Space"}},
      {"Enter",
       [](TDisplayHarness& H) {
         H.SendKey(TKey::Enter, true);
         H.SendKey(TKey::Enter, false);
       },
       {"KeyDown Enter", "KeyUp Enter"}},
      {"Tab",
       [](TDisplayHarness& H) {
         H.SendKey(TKey::Tab, true);
         H.SendKey(TKey::Tab, false);
       },
       {"KeyDown Tab", "KeyUp Tab"}},
      {"Escape",
       [](TDisplayHarness& H) {
         H.SendKey(TKey::Escape, true);
         H.SendKey(TKey::Escape, false);
       },
       {"KeyDown Escape", "KeyUp Escape"}},
      {"Letter", [](TDisplayHarness& H) { H.SendKey(TKey::Other, true); }, {"KeyDown Other"}},
      {"Focus",
       [](TDisplayHarness& H) {
         H.SendFocus(true);
         H.SendFocus(false);
       },
       {"FocusIn", "FocusOut"}},
  };
  for (const TInputCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Send(*FHarness);
    EXPECT_EQ(TakeEvents(), c.Seen);
  }
}

// The window stays until the program destroys it, and the user may ask again.
TEST_P(DisplayContractTest, EachCloseRequestIsOneCloseEvent) {
  if (const std::string why = FHarness->Lacks(TAbility::Close); !why.empty()) GTEST_SKIP() << why;
  CreateForInput(WindowSize, Face);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "first" : "again");
    FHarness->SendClose();
    EXPECT_EQ(TakeEvents(), TEvents{"Close"});
  }
}

// ---------------------------------------------------------------------------------------------
// Painting again
// ---------------------------------------------------------------------------------------------

struct TExposeCase {
  const char* Name;
  std::vector<TRect> Lost;
  TEvents Seen;
};

// The Exposes among Events: the window manager may send the shown window other events
// meanwhile (its focus), which are not counted.
TEvents Exposes(const TEvents& Events) {
  TEvents found;
  for (const std::string& e : Events)
    if (e.starts_with("Expose")) found.push_back(e);
  return found;
}

// What the system asks to paint again is one Expose of its rectangles, so that the program
// paints only them, and it asks once: the paint answers it.
TEST_P(DisplayContractTest, AnAreaLostIsOneExposeOfItsRectangles) {
  if (const std::string why = FHarness->Lacks(TAbility::LoseAnArea); !why.empty())
    GTEST_SKIP() << why;
  CreateShown(WindowSize, Face);
  const TExposeCase cases[] = {
      {"OneRectangle", {{3, 4, 20, 30}}, {"Expose 3,4-20,30"}},
      {"TwoApart", {{3, 4, 20, 30}, {50, 60, 70, 80}}, {"Expose 3,4-20,30 50,60-70,80"}},
  };
  for (const TExposeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FHarness->SendExpose(c.Lost);
    EXPECT_EQ(Exposes(TakeEvents()), c.Seen);
    EXPECT_EQ(Exposes(TakeEvents()), TEvents{});
  }
}

// As a page is lost when it is hidden and shown again: every system can lose all the window.
TEST_P(DisplayContractTest, TheWholeWindowLostIsOneExposeOfIt) {
  CreateShown(WindowSize, Face);
  FHarness->SendExpose(std::array{RectOfSize(0, 0, WindowSize.Width, WindowSize.Height)});
  EXPECT_EQ(Exposes(TakeEvents()), TEvents{"Expose 0,0-200,120"});
  EXPECT_EQ(Exposes(TakeEvents()), TEvents{});
}

// ---------------------------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------------------------

TEST_P(DisplayContractTest, ScreenSizeIsTheSystems) {
  EXPECT_EQ(FDisplay->ScreenSize(), FHarness->ScreenSize());
}

}  // namespace
}  // namespace korvenel
