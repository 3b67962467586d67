// In-memory display only: input storms posted at set moments of hundreds of runs, screens read.
// Long series on the whole program in-process: hundreds of runs back to back, each next one
// started the moment Start comes back, and storms of input during runs. Every run must sort
// and show its own data, every worker must end and leave no thread or memory behind, and no
// input during a run may start another.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/SyncQueue.h"
#include "platform/forms/Application.h"
#include "platform/headless/HeadlessDisplay.h"
#include "tests/support/Events.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/ProcessStats.h"
#include "tests/support/Values.h"
#include "tests/support/WindowFixture.h"
#include "window/ThSort.h"

// The sanitizers make every exchange many times slower and keep freed memory on purpose.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVENEL_STRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVENEL_STRESS_SANITIZED 1
#endif
#endif

namespace korvenel {
namespace {

using namespace std::chrono_literals;

// Resident memory after run SettledRun is the base the end of the series is held to: by then
// every cache the runs fill has reached its working size. The series are shorter under a
// sanitizer, to stay within a minute or so, and under the emulator that runs a cross build's
// tests (Wine), where every hand-over between threads goes through the Wine server and takes
// some twenty times as long as on Linux.
#if defined(KORVENEL_STRESS_SANITIZED)
constexpr bool Sanitized = true;
constexpr int RaceCount = 100;
constexpr int StormRuns = 3;
constexpr int SettledRun = 50;
#elif defined(KORVENEL_STRESS_EMULATED)
constexpr bool Sanitized = false;
constexpr int RaceCount = 24;
constexpr int StormRuns = 3;
constexpr int SettledRun = 8;
#else
constexpr bool Sanitized = false;
constexpr int RaceCount = 500;
constexpr int StormRuns = 8;
constexpr int SettledRun = 50;
#endif
constexpr int64_t MemoryMargin = 4 << 20;

// The in-memory display with two places where a test can step in: after each update, which
// for a worker's request comes while the worker still waits to be let go, and a count of the
// input events the main thread has taken.
class TStressDisplay : public THeadlessDisplay {
 public:
  using THeadlessDisplay::THeadlessDisplay;

  void PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) override {
    THeadlessDisplay::PresentAreas(Surface, Areas);
    if (AfterPresent) AfterPresent();
  }
  TDisplayEvent WaitEvent() override {
    TDisplayEvent event = THeadlessDisplay::WaitEvent();
    if (event.Kind != TDisplayEvent::TKind::Wake) ++Taken;
    return event;
  }
  std::optional<TDisplayEvent> PollEvent() override {
    std::optional<TDisplayEvent> event = THeadlessDisplay::PollEvent();
    if (event) ++Taken;
    return event;
  }

  std::function<void()> AfterPresent;
  int64_t Taken = 0;
};

TStressDisplay& StressDisplay() {
  return testing::HeadlessDisplay<TStressDisplay>();
}

using testing::RunUntil;

// Threads of the process when no worker exists: the main thread, and any helper of a
// sanitizer's own. ThreadSanitizer starts its helper with the first thread the program
// makes, so one is made and ended here first.
int IdleThreads() {
  static const int idle = [] {
    std::thread([] {}).join();
    return ThreadCount();
  }();
  return idle;
}

// Waits until at most Count threads are left and returns how many there are. A worker's
// thread is detached and ends on its own just after its object is gone; nothing in the
// process can wait for that, so this looks again every millisecond, for a bounded time.
int SettleThreads(int Count) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int threads = ThreadCount();
  while (threads > Count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
    threads = ThreadCount();
  }
  return threads;
}

using testing::Moved;
using testing::Snapshot;
using testing::Sorted;
using testing::TValues;

class StressTest : public testing::TWindowFixture<TThreadSortForm, ThreadSortForm, DataReady> {
 protected:
  void SetUp() override {
    StressDisplay();
    IdleThreads();
    FRunEndLimit = 60s;
    TWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    // Only what the test posts from here on is counted.
    StressDisplay().Taken = 0;
    FArrays = {&BubbleData, &SelectionData, &QuickData};
  }
  void TearDown() override {
    StressDisplay().AfterPresent = nullptr;
    TWindowFixture::TearDown();
  }

  // Checks that a run that has just ended left every array sorted from the data it started on,
  // and every panel showing it.
  void ExpectSortedRun(const std::string& When) const {
    const TValues sorted = Sorted(FStartData);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Snapshot(*FArrays[i]), sorted) << FPanels[i]->Name << ", " << When;
      EXPECT_TRUE(PanelShows(FPanels[i], sorted)) << When;
    }
  }

  void Post(const TDisplayEvent& Event) {
    StressDisplay().PostEvent(Event);
    ++FPosted;
  }
  void Post(const std::vector<TDisplayEvent>& Events) {
    for (const TDisplayEvent& event : Events)
      Post(event);
  }

  std::array<TSortData*, 3> FArrays{};
  int64_t FPosted = 0;
};

// How the next Start is pressed when the button comes back.
enum class TPress {
  Posted,    // a click posted to the display, taken by the message loop
  FromLoop,  // a click made by the loop as soon as it has served the last end
  InLastEnd  // a click made inside the last worker's end, before that worker is let go
};
constexpr std::array<TPress, 3> Presses = {TPress::Posted, TPress::FromLoop, TPress::InLastEnd};

TEST_F(StressTest, RacesBackToBackEachSortTheirDataAndLeaveNothingBehind) {
  int started = 0;
  int ended = 0;
  int strays = 0;
  int64_t settled = 0;
  int64_t last = 0;
  FAfterClick = [&] {
    ++started;
    const std::string when = "start of run " + std::to_string(started);
    EXPECT_EQ(FForm->RunningCount(), 3) << when;
    EXPECT_FALSE(FForm->StartBtn->Enabled()) << when;
    // Each worker may be making its first exchange (the two stores come before the report
    // that waits for this thread), so at most two elements of an array differ from the data.
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(Moved(Snapshot(*FArrays[i]), FStartData), 2) << FPanels[i]->Name << ", " << when;
      EXPECT_TRUE(PanelShows(FPanels[i], FStartData)) << when;
    }
  };
  // Checks the run that has just ended, then presses Start again as the run's press says.
  const auto finish = [&](TPress Press) {
    ++ended;
    const std::string when = "end of run " + std::to_string(ended);
    EXPECT_EQ(FForm->RunningCount(), 0) << when;
    ExpectSortedRun(when);
    // Only this thread and the run's last worker may be left, the worker letting itself go;
    // inside its end it is certainly there, waiting for this thread.
    const int threads = SettleThreads(IdleThreads() + 1);
    if (Press == TPress::InLastEnd)
      EXPECT_EQ(threads, IdleThreads() + 1) << when;
    else
      EXPECT_LE(threads, IdleThreads() + 1) << when;
    if (ended == SettledRun) settled = ResidentBytes();
    if (ended == RaceCount) last = ResidentBytes();
    if (ended == RaceCount || HasFailure()) return;
    if (Press == TPress::Posted)
      Post(testing::Click(StartCentre()));
    else
      FForm->StartBtn->Click();
  };
  StressDisplay().AfterPresent = [&] {
    if (started > ended && FForm->StartBtn->Enabled() && Presses[ended % 3] == TPress::InLastEnd)
      finish(TPress::InLastEnd);
  };
  const auto watch = [&] {
    const int32_t running = FForm->RunningCount();
    if (running < 0 || running > 3) ++strays;
    if (started == ended || !FForm->StartBtn->Enabled()) return;
    // Start comes back inside the last end, whose present has pressed it again already.
    EXPECT_NE(Presses[ended % 3], TPress::InLastEnd) << "run " << ended + 1;
    finish(Presses[ended % 3]);
  };
  Post(testing::Click(StartCentre()));
  for (int run = 1; run <= RaceCount && !HasFailure(); ++run) {
    const auto over = [&] {
      watch();
      return ended >= run;
    };
    ASSERT_TRUE(RunUntil(over)) << "run " << run;
  }
  // The series stops at its first fault; what would follow from it is not reported.
  if (HasFailure()) return;
  // Each run set the count to 3, the count never left 0 to 3, it was 0 when Start came back
  // and by then at most the ending worker was left: every run had exactly three ends.
  EXPECT_EQ(strays, 0);
  EXPECT_EQ(FClicks, RaceCount);
  EXPECT_EQ(started, RaceCount);
  // The last run's last worker is gone too now, and no late end has come since.
  EXPECT_EQ(SettleThreads(IdleThreads()), IdleThreads());
  EXPECT_EQ(FForm->RunningCount(), 0);
  if (!Sanitized) {
    EXPECT_LE(last, settled + MemoryMargin);
  }
  RecordProperty("resident_after_settled_run", std::to_string(settled));
  RecordProperty("resident_after_last_run", std::to_string(last));
  RecordProperty("idle_threads", std::to_string(IdleThreads()));
}

// Inputs of a storm, each one or two events.
enum class TInput { StartClick, StartDown, WindowClick, Space, Enter, Tab, Escape, Expose, Part };
constexpr std::array<TInput, 9> Inputs = {
    TInput::StartClick, TInput::StartDown, TInput::WindowClick, TInput::Space, TInput::Enter,
    TInput::Tab,        TInput::Escape,    TInput::Expose,      TInput::Part};

class StormTest : public StressTest {
 protected:
  // Holds every worker of the run at its next request, posts a few random inputs and has the
  // form take them one by one as the message loop would. No array can change meanwhile, so
  // each expose must leave every panel showing its array exactly, and no other input may
  // draw on a panel or start a run.
  void Burst() {
    const int32_t running = FForm->RunningCount();
    if (running == 0) return;
    ASSERT_TRUE(TSyncQueue::Instance().WaitForPending(running, 20s));
    for (int count = 1 + FDice() % 4; count > 0; --count)
      PostInput(Inputs[FDice() % Inputs.size()]);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    TakePanels();
    while (StressDisplay().Taken < FPosted) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "posted input never arrived";
      const TDisplayEvent event = StressDisplay().WaitEvent();
      if (event.Kind == TDisplayEvent::TKind::Wake) continue;
      FForm->HandleEvent(event);
      FForm->PresentChanges();
      ++FHandled;
      const std::string when = "storm input " + std::to_string(FHandled);
      if (event.Kind == TDisplayEvent::TKind::Expose) {
        ++FExposed;
        EXPECT_TRUE(PanelsShowArraysIn(event.Areas.Rects())) << when;
        TakePanels();
      } else {
        EXPECT_TRUE(PanelsUnchanged()) << when;
      }
      EXPECT_EQ(FForm->RunningCount(), running) << when;
      EXPECT_FALSE(FForm->StartBtn->Enabled()) << when;
      EXPECT_EQ(FForm->ActiveControl(), nullptr) << when;
    }
    // A wake-up taken above is not lost: what waits is served now.
    Application->ServeRequests();
  }
  void PostInput(TInput Input) {
    const TRect client{0, 0, FForm->ClientWidth, FForm->ClientHeight};
    const TPoint anywhere{static_cast<int32_t>(FDice() % client.Right),
                          static_cast<int32_t>(FDice() % client.Bottom)};
    switch (Input) {
      case TInput::StartClick:
        return Post(testing::Click(StartCentre()));
      case TInput::StartDown:
        // Released only after the run, once Start is back.
        FLeftDown = true;
        return Post(testing::Mouse(TDisplayEvent::TKind::MouseDown, StartCentre()));
      case TInput::WindowClick:
        return Post(testing::Click(anywhere));
      case TInput::Space:
        return Post(testing::Stroke(TKey::Space));
      case TInput::Enter:
        return Post(testing::Stroke(TKey::Enter));
      case TInput::Tab:
        return Post(testing::Stroke(TKey::Tab));
      case TInput::Escape:
        return Post(testing::Stroke(TKey::Escape));
      case TInput::Expose:
        return Post(TDisplayEvent::ExposeEvent(client));
      case TInput::Part:
        return Post(
            TDisplayEvent::ExposeEvent(TRect{anywhere.X, anywhere.Y, client.Right, client.Bottom}));
    }
  }
  // Between bursts, inputs the loop takes as they come while the workers run: exposes of the
  // whole window or of a part of a panel, and clicks on the panels, which start nothing
  // whenever they are taken. Such an expose may read an array between the stores of an
  // exchange and its drawing, so the panels are checked right after exposes only while
  // workers are held; the exchange's drawing puts the rows right, and every run must end with
  // each panel showing exactly its array.
  void PostLoose() {
    const TPaintBox* panel = FPanels[FDice() % 3];
    const TPoint at{panel->Left() + static_cast<int32_t>(FDice() % panel->Width()),
                    panel->Top() + static_cast<int32_t>(FDice() % panel->Height())};
    switch (FDice() % 3) {
      case 0:
        return Post(TDisplayEvent::ExposeEvent({0, 0, FForm->ClientWidth, FForm->ClientHeight}));
      case 1:
        return Post(TDisplayEvent::ExposeEvent(RectOfSize(at.X, at.Y,
                                                          1 + static_cast<int32_t>(FDice() % 60),
                                                          1 + static_cast<int32_t>(FDice() % 40))));
      default:
        return Post(testing::Click(at));
    }
  }

  // Whether, inside Areas, every panel shows its array as it is now and, outside them, what
  // it showed when last kept: an expose paints what it names and nothing else.
  ::testing::AssertionResult PanelsShowArraysIn(std::span<const TRect> Areas) const {
    const TSurface& screen = StressDisplay().Screen();
    auto kept = FKept.begin();
    for (int i = 0; i < 3; ++i) {
      const TPaintBox& panel = *FPanels[i];
      const TValues values = Snapshot(*FArrays[i]);
      for (int32_t y = 0; y < panel.Height(); ++y) {
        const bool bar = y % 2 == 1 && y / 2 < SortDataCount;
        const int32_t length = bar ? values[y / 2] : 0;
        const TPixel* row = screen.Row(panel.Top() + y) + panel.Left();
        for (int32_t x = 0; x < panel.Width(); ++x, ++kept) {
          const TPoint at{panel.Left() + x, panel.Top() + y};
          const bool exposed = std::any_of(Areas.begin(), Areas.end(),
                                           [&](const TRect& A) { return A.Contains(at); });
          if (exposed ? (row[x] == clRed) == (x < length) : row[x] == *kept) continue;
          return ::testing::AssertionFailure()
                 << panel.Name << " at " << x << "," << y << ", "
                 << (exposed ? "exposed: its bar is " + std::to_string(length) + " long"
                             : "not exposed: changed");
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Keeps what the panels show now, to compare with after the next input. The buffer is
  // reused: a fresh one per input makes the sanitizer builds many times slower.
  void TakePanels() {
    FKept.clear();
    const TSurface& screen = StressDisplay().Screen();
    for (const TPaintBox* panel : FPanels)
      for (int32_t y = panel->Top(); y < panel->Top() + panel->Height(); ++y)
        FKept.insert(FKept.end(), screen.Row(y) + panel->Left(),
                     screen.Row(y) + panel->Left() + panel->Width());
  }
  bool PanelsUnchanged() const {
    const TSurface& screen = StressDisplay().Screen();
    auto kept = FKept.begin();
    for (const TPaintBox* panel : FPanels)
      for (int32_t y = panel->Top(); y < panel->Top() + panel->Height(); ++y) {
        const TPixel* row = screen.Row(y) + panel->Left();
        if (!std::equal(row, row + panel->Width(), kept)) return false;
        kept += panel->Width();
      }
    return true;
  }

  // Seeded, so that a failing storm comes back the same, up to the workers' timing.
  std::mt19937 FDice{20261218};
  std::vector<TPixel> FKept;
  int64_t FHandled = 0;
  int64_t FExposed = 0;
  bool FLeftDown = false;
};

TEST_F(StormTest, InputDuringRunsStartsNothingAndKeepsThePanelsRight) {
  for (int run = 1; run <= StormRuns; ++run) {
    const std::string when = "run " + std::to_string(run);
    Post(testing::Click(StartCentre()));
    ASSERT_TRUE(RunUntil([&] { return FClicks == run; })) << when;
    // Turns of the message loop until the next burst, at random.
    unsigned steps = FDice() % 100;
    const auto storm = [&] {
      if (FForm->StartBtn->Enabled() || HasFatalFailure()) return true;
      if (FDice() % 16 == 0) PostLoose();
      if (steps-- > 0) return false;
      steps = FDice() % 100;
      Burst();
      return false;
    };
    ASSERT_TRUE(RunUntil(storm, 60s)) << when;
    ASSERT_FALSE(HasFatalFailure());
    // A press begun during the run ends now, on an enabled Start: it was never a press.
    if (FLeftDown) Post(testing::Mouse(TDisplayEvent::TKind::MouseUp, StartCentre()));
    FLeftDown = false;
    ASSERT_TRUE(RunUntil([&] { return StressDisplay().Taken == FPosted; })) << when;
    EXPECT_EQ(FClicks, run) << when;
    EXPECT_EQ(FForm->ActiveControl(), nullptr) << when;
    ExpectSortedRun(when);
  }
  RecordProperty("inputs_posted", std::to_string(FPosted));
  RecordProperty("inputs_held", std::to_string(FHandled));
  RecordProperty("exposes_held", std::to_string(FExposed));
}

}  // namespace
}  // namespace korvenel
