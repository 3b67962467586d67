// In-memory display only: presented areas recorded, events posted at set moments, slow presents.
// The whole program in-process on the in-memory display: the window's layout and paint, the
// Start button and the runs it starts, checked per pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#ifdef __GLIBC__
#include <pthread.h>
#endif

#include "platform/core/SyncQueue.h"
#include "platform/forms/EventQueue.h"
#include "tests/support/Events.h"
#include "tests/support/FittedLayout.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/Values.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/WindowFixture.h"
#include "window/ThSort.h"

namespace korvenel {
namespace {

using testing::HeadlessDisplay;
using testing::RunUntil;
using testing::Snapshot;
using testing::Sorted;
using testing::TValues;

// Every case runs at each density of DensityCases: the display reports it before the window is
// made, so the window is fitted to it as the program's is to a screen.
class WindowTest : public testing::TWindowFixture<TThreadSortForm, ThreadSortForm, DataReady>,
                   public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    HeadlessDisplay().SetPixelsPerInch(GetParam());
    TWindowFixture::SetUp();
  }
};

// The common density, and the one the window was designed at.
const auto DensityCases = ::testing::Values(96, 120);

std::string DensityName(const ::testing::TestParamInfo<int32_t>& Info) {
  return std::to_string(Info.param) + "ppi";
}

INSTANTIATE_TEST_SUITE_P(Densities, WindowTest, DensityCases, DensityName);

TEST_P(WindowTest, LayoutIsFittedToTheScreen) {
  const testing::TFittedLayout& fitted = testing::FittedLayoutAt(GetParam());
  EXPECT_EQ((TSize{FForm->ClientWidth, FForm->ClientHeight}), fitted.Client);
  EXPECT_EQ(
      (TSize{HeadlessDisplay().Params().ClientWidth, HeadlessDisplay().Params().ClientHeight}),
      fitted.Client);
  EXPECT_EQ(HeadlessDisplay().Params().Caption, "Korvenel");
  EXPECT_EQ(FForm->Font.Height, fitted.FontHeight);
  const TBevel* frames[3] = {FForm->Bevel1, FForm->Bevel2, FForm->Bevel3};
  const TLabel* labels[3] = {FForm->Label1, FForm->Label2, FForm->Label3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FPanels[i]->BoundsRect(), fitted.Panels[i]) << i;
    EXPECT_EQ(frames[i]->BoundsRect(), fitted.Panels[i]) << i;
    EXPECT_EQ((TPoint{labels[i]->Left(), labels[i]->Top()}), fitted.Labels[i]) << i;
  }
  EXPECT_EQ(FForm->StartBtn->BoundsRect(), fitted.Button);
  // The window is centred on the screen.
  EXPECT_EQ(
      HeadlessDisplay().WindowOrigin(),
      CenteredOrigin(HeadlessDisplay().ScreenSize(), {FForm->ClientWidth, FForm->ClientHeight}));
}

TEST_P(WindowTest, AFullPaintShowsTheSameBarsOverTheFramesInEveryPanel) {
  const TValues data = Snapshot(BubbleData);
  EXPECT_EQ(Snapshot(SelectionData), data);
  EXPECT_EQ(Snapshot(QuickData), data);
  EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](int32_t v) { return v >= 0 && v < 170; }));
  const TPixel shadow = ColorToRGB(clBtnShadow);
  const TPixel light = ColorToRGB(clBtnHighlight);
  for (const TPaintBox* panel : FPanels) {
    EXPECT_TRUE(PanelShows(panel, data));
    const int32_t w = panel->Width();
    const int32_t h = panel->Height();
    // The frame: left column and top row in shadow, right column and bottom row in highlight;
    // a bar covers the left column on its row, and an empty bar leaves it.
    for (int32_t y = 0; y < h; ++y) {
      const bool covered = y % 2 == 1 && y / 2 < SortDataCount && data[y / 2] > 0;
      EXPECT_EQ(Shown(panel, 0, y), covered ? TPixel(clRed) : shadow) << y;
      EXPECT_EQ(Shown(panel, w - 1, y), light) << y;
    }
    for (int32_t x = 1; x < w - 1; ++x)
      EXPECT_EQ(Shown(panel, x, 0), shadow) << x;
    for (int32_t x = 1; x < w; ++x)
      EXPECT_EQ(Shown(panel, x, h - 1), light) << x;
  }
}

TEST_P(WindowTest, TheFirstRunSortsTheDataShownSinceStartUp) {
  const TValues shown = Snapshot(BubbleData);
  std::vector<TRect> presentedInClick;
  HeadlessDisplay().RecordPresented(true);
  HeadlessDisplay().TakePresented();
  FAfterClick = [&] {
    // No new data and no repaint: the handler only started the workers and disabled Start.
    // The workers may have made their first exchanges already; none is drawn yet.
    for (const TPaintBox* panel : FPanels)
      EXPECT_TRUE(PanelShows(panel, shown));
    EXPECT_EQ(FForm->RunningCount(), 3);
    EXPECT_FALSE(FForm->StartBtn->Enabled());
    EXPECT_TRUE(DataReady);
  };
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  for (const TRect& area : HeadlessDisplay().TakePresented())
    EXPECT_TRUE(area.Width() < FForm->ClientWidth || area.Height() < FForm->ClientHeight);
  HeadlessDisplay().RecordPresented(false);
  WaitForRunEnd();
  const TValues sorted = Sorted(shown);
  for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
    EXPECT_EQ(Snapshot(*data), sorted);
  for (const TPaintBox* panel : FPanels)
    EXPECT_TRUE(PanelShows(panel, sorted));
  EXPECT_FALSE(DataReady);
  EXPECT_EQ(FForm->RunningCount(), 0);
  // Start is back, but the focus stays with the window.
  EXPECT_EQ(FForm->ActiveControl(), nullptr);
}

// An exchange presents the rows it changed and nothing more: every area presented inside a
// panel from the click until the run's end is one row high, and each panel had some.
TEST_P(WindowTest, EachExchangePresentsOnlyItsOwnRows) {
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  HeadlessDisplay().RecordPresented(true);
  HeadlessDisplay().TakePresented();
  WaitForRunEnd();
  std::array<int, 3> rows{}, tall{};
  for (const TRect& area : HeadlessDisplay().TakePresented())
    for (int i = 0; i < 3; ++i) {
      if (FPanels[i]->BoundsRect().Intersect(area).IsEmpty()) continue;
      ++rows[i];
      tall[i] += area.Height() != 1;
    }
  HeadlessDisplay().RecordPresented(false);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(rows[i], 0) << "panel " << i;
    EXPECT_EQ(tall[i], 0) << "panel " << i << ": of " << rows[i] << " areas presented";
  }
}

// Once a run has ended the loop sleeps until something comes: its one wait returns only for
// the wake another thread sends a second later.
TEST_P(WindowTest, AfterARunTheLoopSleepsUntilWoken) {
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  WaitForRunEnd();
  // A wake left over from the run's last request is taken before the quiet is watched.
  std::atomic<bool> woken{false};
  const auto wakeAfter = [&](std::chrono::milliseconds Delay) {
    return std::thread([&woken, Delay] {
      std::this_thread::sleep_for(Delay);
      woken = true;
      HeadlessDisplay().Wake();
    });
  };
  std::thread settle = wakeAfter(std::chrono::milliseconds(100));
  while (!woken)
    Application->HandleMessage();
  settle.join();
  woken = false;
  std::thread waker = wakeAfter(std::chrono::seconds(1));
  Application->HandleMessage();
  EXPECT_TRUE(woken) << "the loop woke while nothing was asked of it";
  waker.join();
}

TEST_P(WindowTest, EachLaterRunShowsFreshDataBeforeItsWorkersStart) {
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  WaitForRunEnd();
  for (int run = 0; run < 3; ++run) {
    const TValues before = Snapshot(BubbleData);
    TValues fresh{};
    FAfterClick = [&] {
      // The workers wait for this thread to draw their first exchanges, so what the screen
      // shows now is the new data, on all three panels.
      fresh = FStartData;
      for (const TPaintBox* panel : FPanels)
        EXPECT_TRUE(PanelShows(panel, fresh));
    };
    Click();
    ASSERT_TRUE(RunUntil([&] { return FClicks == run + 2; }));
    EXPECT_NE(fresh, before);
    WaitForRunEnd();
    for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
      EXPECT_EQ(Snapshot(*data), Sorted(fresh));
  }
}

#ifdef __GLIBC__
// Threads whose stacks the system cannot give: every thread made while it lives fails.
class TThreadsCannotStart {
 public:
  TThreadsCannotStart() {
    pthread_getattr_default_np(&FSaved);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 46);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~TThreadsCannotStart() {
    pthread_setattr_default_np(&FSaved);
    pthread_attr_destroy(&FSaved);
  }

 private:
  pthread_attr_t FSaved;
};

// A press whose workers cannot be made starts no run: Start stays enabled, the data stays
// unsorted and fresh, and the next press, with threads to be had, races as usual.
TEST_P(WindowTest, APressWhoseWorkersCannotStartLeavesNoRunBehind) {
  const TValues shown = Snapshot(BubbleData);
  {
    TThreadsCannotStart noThreads;
    FForm->StartBtnClick(FForm->StartBtn);
  }
  EXPECT_EQ(FForm->RunningCount(), 0);
  EXPECT_TRUE(FForm->StartBtn->Enabled());
  EXPECT_TRUE(DataReady);
  EXPECT_EQ(Snapshot(BubbleData), shown);
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  WaitForRunEnd();
  EXPECT_EQ(Snapshot(QuickData), Sorted(shown));
}
#endif

TEST_P(WindowTest, InputDuringARunStartsNothing) {
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  for (int i = 0; i < 20; ++i) {
    Click();
    HeadlessDisplay().PostKey(TKey::Space);
    HeadlessDisplay().PostKey(TKey::Enter);
  }
  HeadlessDisplay().PostKey(TKey::Tab);  // a disabled button cannot take the focus either
  HeadlessDisplay().PostKey(TKey::Space);
  WaitForRunEnd();
  EXPECT_EQ(FClicks, 1);
  // After the run the button has no focus, so Space does nothing; a click starts a run.
  HeadlessDisplay().PostKey(TKey::Space);
  HeadlessDisplay().PostKey(TKey::Enter);
  ASSERT_FALSE(RunUntil([&] { return FClicks > 1; }, std::chrono::milliseconds(100)));
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 2; }));
}

TEST_P(WindowTest, ARepaintDuringARunShowsTheArraysAsTheyAre) {
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  for (int round = 0; round < 5; ++round) {
    // Let the race go on for a while, then hold it: with all three workers waiting on this
    // thread, no array changes until their requests are served.
    for (int step = 0; step < 20; ++step)
      Application->HandleMessage();
    if (FForm->RunningCount() < 3) break;
    ASSERT_TRUE(TSyncQueue::Instance().WaitForPending(3, testing::WaitLimit));
    FForm->HandleEvent(TDisplayEvent::ExposeEvent({0, 0, FForm->ClientWidth, FForm->ClientHeight}));
    FForm->PresentChanges();
    EXPECT_TRUE(PanelShows(FPanels[0], Snapshot(BubbleData)));
    EXPECT_TRUE(PanelShows(FPanels[1], Snapshot(SelectionData)));
    EXPECT_TRUE(PanelShows(FPanels[2], Snapshot(QuickData)));
  }
  WaitForRunEnd();
}

// On a slow display every exchange keeps the main thread a millisecond, and the workers post
// again at once: input must still be taken in the next turn of the loop, and the race must
// still draw every exchange.
TEST_P(WindowTest, OnASlowDisplayInputMidRunIsTakenInTheNextTurn) {
  HeadlessDisplay().SetPresentDelay(std::chrono::milliseconds(1));
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  const TRect panel = FForm->BubbleSortBox->BoundsRect();
  for (int moment = 0; moment < 5; ++moment) {
    const uint64_t presented = HeadlessDisplay().PresentCount();
    ASSERT_TRUE(RunUntil([&] { return HeadlessDisplay().PresentCount() > presented + 20; }));
    ASSERT_GT(FForm->RunningCount(), 0);
    HeadlessDisplay().PostClick(panel.Left + 5, panel.Top + 5);
    Application->HandleMessage();
    Application->HandleMessage();
    EXPECT_EQ(HeadlessDisplay().QueuedEvents(), 0u) << "moment " << moment;
  }
  HeadlessDisplay().SetPresentDelay(std::chrono::microseconds(0));
  WaitForRunEnd();
  EXPECT_TRUE(PanelShows(FPanels[0], Snapshot(BubbleData)));
  EXPECT_TRUE(PanelShows(FPanels[1], Snapshot(SelectionData)));
  EXPECT_TRUE(PanelShows(FPanels[2], Snapshot(QuickData)));
}

// The loop on a slow display, where each present keeps the main thread a millisecond. With
// every worker waiting (held so, since a worker posts only once it is let go), one turn must
// show all their exchanges with one present, and take up to a batch of input without holding
// the requests back.
class SlowDisplayLoopTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    HeadlessDisplay().SetPresentDelay(std::chrono::milliseconds(1));
    Click();
    ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  }
  void TearDown() override {
    HeadlessDisplay().SetPresentDelay(std::chrono::microseconds(0));
    WindowTest::TearDown();
  }
  // Waits until every worker of the run waits on this thread; false once the run has ended.
  bool AllWaiting() const {
    const int32_t running = FForm->RunningCount();
    return running > 0 && TSyncQueue::Instance().WaitForPending(running, testing::WaitLimit);
  }
  std::array<TValues, 3> Arrays() const {
    return {Snapshot(BubbleData), Snapshot(SelectionData), Snapshot(QuickData)};
  }
};

INSTANTIATE_TEST_SUITE_P(Densities, SlowDisplayLoopTest, DensityCases, DensityName);

TEST_P(SlowDisplayLoopTest, TheExchangesOfEveryWaitingWorkerAreShownByOnePresent) {
  for (int round = 0; round < 20; ++round) {
    for (int step = 0; step < 5; ++step)
      Application->HandleMessage();
    if (FForm->RunningCount() < 3) break;
    ASSERT_TRUE(AllWaiting());
    // Held, the arrays hold the three exchanges that wait to be drawn.
    const std::array<TValues, 3> waiting = Arrays();
    const uint64_t updates = HeadlessDisplay().UpdateCount();
    Application->ServeRequests();
    EXPECT_EQ(HeadlessDisplay().UpdateCount(), updates + 1) << "round " << round;
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(PanelShows(FPanels[i], waiting[i])) << "round " << round;
  }
}

TEST_P(SlowDisplayLoopTest, AStreamOfInputIsTakenABatchATurnWithTheRequestsServedEachTurn) {
  // Clicks on a panel, which draw nothing: every present of a turn is the requests'.
  const TRect panel = FForm->BubbleSortBox->BoundsRect();
  constexpr size_t clicks = 5 * TEventQueue::MaxEventsATurn;
  for (size_t i = 0; i < clicks; ++i)
    HeadlessDisplay().PostClick(panel.Left + 5, panel.Top + 7);
  for (int turn = 0; HeadlessDisplay().QueuedEvents() > 0; ++turn) {
    ASSERT_TRUE(AllWaiting()) << "the run ended before the input was taken";
    const size_t queued = HeadlessDisplay().QueuedEvents();
    const uint64_t updates = HeadlessDisplay().UpdateCount();
    Application->HandleMessage();
    EXPECT_EQ(queued - HeadlessDisplay().QueuedEvents(),
              std::min<size_t>(queued, TEventQueue::MaxEventsATurn))
        << "turn " << turn;
    EXPECT_EQ(HeadlessDisplay().UpdateCount(), updates + 1) << "turn " << turn;
  }
  EXPECT_EQ(FClicks, 1);
}

// An expose paints and presents what it names and nothing else: inside it the panels show the
// arrays as they are now, outside it what they showed before.
TEST_P(WindowTest, AnExposePaintsAndPresentsOnlyItsRectangles) {
  const TRect panel = FForm->BubbleSortBox->BoundsRect();
  const std::vector<std::vector<TRect>> cases = {
      {RectOfSize(panel.Left + 10, panel.Top + 20, 50, 30)},
      // An L-shaped uncover, as a display gives it: two rectangles.
      {RectOfSize(panel.Left + 3, panel.Top + 40, 120, 9),
       RectOfSize(panel.Left + 3, panel.Top + 49, 17, 60)},
      // Across all three panels, through the frames and the gaps between them.
      {TRect{0, panel.Top + 101, FForm->ClientWidth, panel.Top + 104}}};
  HeadlessDisplay().RecordPresented(true);
  for (const std::vector<TRect>& areas : cases) {
    const std::string name = "expose at " + std::to_string(areas[0].Left) + "," +
                             std::to_string(areas[0].Top) + ", " + std::to_string(areas.size()) +
                             " rectangle(s)";
    // The screen shows every array as it is; then new values in them, not drawn: only a paint
    // can show them.
    FForm->Repaint();
    const std::array<TSortData*, 3> arrays = {&BubbleData, &SelectionData, &QuickData};
    std::array<TValues, 3> before;
    for (int i = 0; i < 3; ++i) {
      before[i] = Snapshot(*arrays[i]);
      for (int32_t j = 0; j < SortDataCount; ++j)
        (*arrays[i])[j] = (before[i][j] + 37 * (i + 1)) % 170;
    }
    TRegion lost;
    for (const TRect& area : areas)
      lost.Add(area);
    HeadlessDisplay().TakePresented();
    HeadlessDisplay().PostEvent(TDisplayEvent::ExposeEvent(std::move(lost)));
    Application->HandleMessage();
    const std::vector<TRect> presented = HeadlessDisplay().TakePresented();
    EXPECT_FALSE(presented.empty()) << name;
    for (const TRect& shown : presented)
      EXPECT_TRUE(std::any_of(areas.begin(), areas.end(),
                              [&](const TRect& A) { return shown.Intersect(A) == shown; }))
          << name << ": presented " << shown.Width() << "x" << shown.Height() << " at "
          << shown.Left << "," << shown.Top;
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(testing::ShowsBarsIn(HeadlessDisplay().Screen(), *FPanels[i], areas,
                                       Snapshot(*arrays[i]), before[i]))
          << name;
  }
  HeadlessDisplay().RecordPresented(false);
}

// A death test runs in a child process, which a runtime without processes (WebAssembly's)
// cannot start; there the program's end is left to the browser's tests.
#if GTEST_HAS_DEATH_TEST
// Starts a run on the real window and, once the race has begun (on a slow display, once it
// has drawn a while), posts a close, as the program would be asked to close mid-run; on a
// slow display the pointer may have moved over the window a long while before it.
void StartARaceAndAskToClose(bool SlowDisplay, int MovesFirst = 0) {
  HeadlessDisplay();
  if (SlowDisplay) HeadlessDisplay().SetPresentDelay(std::chrono::milliseconds(1));
  Application->CreateForm(ThreadSortForm);
  ThreadSortForm->Show();
  ThreadSortForm->StartBtn->Click();
  const uint64_t presented = HeadlessDisplay().PresentCount();
  RunUntil(
      [&] {
        return SlowDisplay ? HeadlessDisplay().PresentCount() > presented + 50
                           : BubbleData[0] != SelectionData[0] || BubbleData[1] != QuickData[1];
      },
      std::chrono::seconds(5));
  for (int i = 0; i < MovesFirst; ++i)
    HeadlessDisplay().PostEvent(
        testing::Mouse(TDisplayEvent::TKind::MouseMove, {i % 300, i % 200}));
  HeadlessDisplay().PostEvent(TDisplayEvent::Of(TDisplayEvent::TKind::Close));
}

// Closes mid-run and exits as the program does: the loop ends with the workers still blocked
// on it, and the window goes while they are, so a worker that drew after this would touch
// released memory.
[[noreturn]] void CloseMidRun() {
  StartARaceAndAskToClose(false);
  Application->Run();
  const bool running = ThreadSortForm->RunningCount() > 0;
  delete ThreadSortForm;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::exit(running ? 0 : 3);
}

// The same on a slow display, where the workers' requests fill every turn: the close is
// taken by the first turn after it is posted, however much motion came before it.
[[noreturn]] void CloseMidRunOnASlowDisplay(int MovesFirst) {
  StartARaceAndAskToClose(true, MovesFirst);
  Application->HandleMessage();
  const bool closed = Application->Terminated() && ThreadSortForm->RunningCount() > 0;
  std::_Exit(closed ? 0 : 3);
}

// The child process that runs the death test's statement runs the test's SetUp too.
class WindowDeathTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { HeadlessDisplay().SetPixelsPerInch(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Densities, WindowDeathTest, DensityCases, DensityName);

TEST_P(WindowDeathTest, ClosingDuringARunEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CloseMidRun(), ::testing::ExitedWithCode(0), "");
  for (int moves : {0, 1, 2000})
    EXPECT_EXIT(CloseMidRunOnASlowDisplay(moves), ::testing::ExitedWithCode(0), "")
        << moves << " moves before the close";
}
#endif

}  // namespace
}  // namespace korvenel
