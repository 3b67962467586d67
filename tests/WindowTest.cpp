// The whole program in-process on the in-memory display: the window's layout and paint, the
// Start button and the runs it starts, checked per pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

#ifdef __GLIBC__
#include <pthread.h>
#endif

#include "platform/core/SyncQueue.h"
#include "tests/support/HeadlessApp.h"
#include "window/ThSort.h"

namespace korvenel {
namespace {

using testing::HeadlessDisplay;
using testing::RunUntil;

using TValues = std::array<int32_t, SortDataCount>;

TValues Snapshot(const TSortData& Data) {
  TValues values;
  std::copy(Data.begin(), Data.end(), values.begin());
  return values;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessDisplay();
    DataReady = false;
    Application->CreateForm(ThreadSortForm);
    Form = ThreadSortForm;
    const uint64_t presented = HeadlessDisplay().PresentCount();
    Form->Show();
    // The window's first expose paints it.
    ASSERT_TRUE(RunUntil([&] { return HeadlessDisplay().PresentCount() > presented; }));
    Panels = {Form->BubbleSortBox, Form->SelectionSortBox, Form->QuickSortBox};
    // Count the runs the button starts.
    TNotifyEvent click = Form->StartBtn->OnClick;
    Form->StartBtn->OnClick = [this, click](TObject* Sender) {
      ++Clicks;
      click(Sender);
      if (AfterClick) AfterClick();
    };
  }
  void TearDown() override {
    if (!Form) return;
    // A test may end mid-run; let it finish so no worker outlives its panel.
    EXPECT_TRUE(RunUntil([this] { return Form->RunningCount() == 0; }));
    delete Form;
    ThreadSortForm = nullptr;
  }

  TPixel Shown(const TPaintBox* Panel, int32_t X, int32_t Y) const {
    return HeadlessDisplay().Screen().Pixel(Panel->Left() + X, Panel->Top() + Y);
  }
  // The red run from x = 0 of a panel row, and whether any red follows it.
  int32_t RedRun(const TPaintBox* Panel, int32_t Y, bool* Stray = nullptr) const {
    int32_t x = 0;
    while (x < Panel->Width() && Shown(Panel, x, Y) == clRed)
      ++x;
    if (Stray) {
      *Stray = false;
      for (int32_t rest = x; rest < Panel->Width(); ++rest)
        if (Shown(Panel, rest, Y) == clRed) *Stray = true;
    }
    return x;
  }
  // Checks that a panel on the screen shows exactly Values as bars, and no other red.
  void ExpectBars(const TPaintBox* Panel, const TValues& Values) const {
    for (int32_t y = 0; y < Panel->Height(); ++y) {
      bool stray = false;
      const int32_t run = RedRun(Panel, y, &stray);
      const bool barRow = y % 2 == 1 && y / 2 < SortDataCount;
      EXPECT_EQ(run, barRow ? Values[y / 2] : 0) << Panel->Name << " row " << y;
      EXPECT_FALSE(stray) << Panel->Name << " row " << y;
    }
  }
  void Click() {
    const TRect r = Form->StartBtn->BoundsRect();
    HeadlessDisplay().PostClick(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  }
  void WaitForRunEnd() {
    ASSERT_TRUE(RunUntil([this] { return Form->StartBtn->Enabled(); }));
  }

  TThreadSortForm* Form = nullptr;
  std::array<TPaintBox*, 3> Panels{};
  int Clicks = 0;
  std::function<void()> AfterClick;
};

TEST_F(WindowTest, LayoutIsFittedToTheScreen) {
  const bool design = KORVENEL_TEST_PPI == 120;
  EXPECT_EQ(TSize(Form->ClientWidth, Form->ClientHeight),
            design ? TSize(692, 363) : TSize(562, 295));
  EXPECT_EQ(HeadlessDisplay().Params().ClientWidth, Form->ClientWidth);
  EXPECT_EQ(HeadlessDisplay().Params().Caption, "Korvenel");
  const int32_t lefts[3] = {design ? 10 : 8, design ? 236 : 192, design ? 463 : 376};
  for (int i = 0; i < 3; ++i) {
    const TRect panel =
        design ? RectOfSize(lefts[i], 30, 218, 286) : RectOfSize(lefts[i], 24, 177, 233);
    EXPECT_EQ(Panels[i]->BoundsRect(), panel);
  }
  EXPECT_EQ(Form->Bevel1->BoundsRect(), Form->BubbleSortBox->BoundsRect());
  EXPECT_EQ(Form->Bevel2->BoundsRect(), Form->SelectionSortBox->BoundsRect());
  EXPECT_EQ(Form->Bevel3->BoundsRect(), Form->QuickSortBox->BoundsRect());
  EXPECT_EQ(Form->StartBtn->BoundsRect(),
            design ? RectOfSize(591, 325, 92, 31) : RectOfSize(480, 264, 75, 25));
  EXPECT_EQ(Form->Label1->Left(), lefts[0]);
  EXPECT_EQ(Form->Label3->Top(), design ? 10 : 8);
  // The window is centred on the screen.
  EXPECT_EQ(
      HeadlessDisplay().WindowOrigin(),
      CenteredOrigin(HeadlessDisplay().ScreenSize(), {Form->ClientWidth, Form->ClientHeight}));
}

TEST_F(WindowTest, AFullPaintShowsTheSameBarsOverTheFramesInEveryPanel) {
  const TValues data = Snapshot(BubbleData);
  EXPECT_EQ(Snapshot(SelectionData), data);
  EXPECT_EQ(Snapshot(QuickData), data);
  EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](int32_t v) { return v >= 0 && v < 170; }));
  const TPixel shadow = ColorToRGB(clBtnShadow);
  const TPixel light = ColorToRGB(clBtnHighlight);
  for (const TPaintBox* panel : Panels) {
    ExpectBars(panel, data);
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

TEST_F(WindowTest, TheFirstRunSortsTheDataShownSinceStartUp) {
  const TValues shown = Snapshot(BubbleData);
  std::vector<TRect> presentedInClick;
  HeadlessDisplay().RecordPresented(true);
  HeadlessDisplay().TakePresented();
  AfterClick = [&] {
    // No new data and no repaint: the handler only started the workers and disabled Start.
    // The workers may have made their first exchanges already; none is drawn yet.
    for (const TPaintBox* panel : Panels)
      ExpectBars(panel, shown);
    EXPECT_EQ(Form->RunningCount(), 3);
    EXPECT_FALSE(Form->StartBtn->Enabled());
    EXPECT_TRUE(DataReady);
  };
  Click();
  ASSERT_TRUE(RunUntil([&] { return Clicks == 1; }));
  for (const TRect& area : HeadlessDisplay().TakePresented())
    EXPECT_TRUE(area.Width() < Form->ClientWidth || area.Height() < Form->ClientHeight);
  HeadlessDisplay().RecordPresented(false);
  WaitForRunEnd();
  TValues sorted = shown;
  std::sort(sorted.begin(), sorted.end());
  for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
    EXPECT_EQ(Snapshot(*data), sorted);
  for (const TPaintBox* panel : Panels)
    ExpectBars(panel, sorted);
  EXPECT_FALSE(DataReady);
  EXPECT_EQ(Form->RunningCount(), 0);
  // Start is back, but the focus stays with the window.
  EXPECT_EQ(Form->ActiveControl(), nullptr);
}

TEST_F(WindowTest, EachLaterRunShowsFreshDataBeforeItsWorkersStart) {
  Click();
  ASSERT_TRUE(RunUntil([&] { return Clicks == 1; }));
  WaitForRunEnd();
  for (int run = 0; run < 3; ++run) {
    const TValues before = Snapshot(BubbleData);
    TValues fresh{};
    AfterClick = [&] {
      // The workers wait for this thread to draw their first exchanges, so what the screen
      // shows now is the new data, on all three panels.
      fresh = testing::ShownBars(Panels[0]);
      for (const TPaintBox* panel : Panels)
        ExpectBars(panel, fresh);
    };
    Click();
    ASSERT_TRUE(RunUntil([&] { return Clicks == run + 2; }));
    EXPECT_NE(fresh, before);
    WaitForRunEnd();
    std::sort(fresh.begin(), fresh.end());
    for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
      EXPECT_EQ(Snapshot(*data), fresh);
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
TEST_F(WindowTest, APressWhoseWorkersCannotStartLeavesNoRunBehind) {
  const TValues shown = Snapshot(BubbleData);
  {
    TThreadsCannotStart noThreads;
    Form->StartBtnClick(Form->StartBtn);
  }
  EXPECT_EQ(Form->RunningCount(), 0);
  EXPECT_TRUE(Form->StartBtn->Enabled());
  EXPECT_TRUE(DataReady);
  EXPECT_EQ(Snapshot(BubbleData), shown);
  Click();
  ASSERT_TRUE(RunUntil([&] { return Clicks == 1; }));
  WaitForRunEnd();
  TValues sorted = shown;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Snapshot(QuickData), sorted);
}
#endif

TEST_F(WindowTest, InputDuringARunStartsNothing) {
  Click();
  ASSERT_TRUE(RunUntil([&] { return Clicks == 1; }));
  for (int i = 0; i < 20; ++i) {
    Click();
    HeadlessDisplay().PostKey(TKey::Space);
    HeadlessDisplay().PostKey(TKey::Enter);
  }
  HeadlessDisplay().PostKey(TKey::Tab);  // a disabled button cannot take the focus either
  HeadlessDisplay().PostKey(TKey::Space);
  WaitForRunEnd();
  EXPECT_EQ(Clicks, 1);
  // After the run the button has no focus, so Space does nothing; a click starts a run.
  HeadlessDisplay().PostKey(TKey::Space);
  HeadlessDisplay().PostKey(TKey::Enter);
  ASSERT_FALSE(RunUntil([&] { return Clicks > 1; }, std::chrono::milliseconds(100)));
  Click();
  ASSERT_TRUE(RunUntil([&] { return Clicks == 2; }));
}

TEST_F(WindowTest, ARepaintDuringARunShowsTheArraysAsTheyAre) {
  Click();
  ASSERT_TRUE(RunUntil([&] { return Clicks == 1; }));
  for (int round = 0; round < 5; ++round) {
    // Let the race go on for a while, then hold it: with all three workers waiting on this
    // thread, no array changes until their requests are served.
    for (int step = 0; step < 20; ++step)
      Application->HandleMessage();
    if (Form->RunningCount() < 3) break;
    ASSERT_TRUE(TSyncQueue::Instance().WaitForPending(3, std::chrono::seconds(20)));
    TDisplayEvent expose;
    expose.Kind = TDisplayEvent::TKind::Expose;
    expose.Area = {0, 0, Form->ClientWidth, Form->ClientHeight};
    Form->HandleEvent(expose);
    Form->PresentChanges();
    ExpectBars(Panels[0], Snapshot(BubbleData));
    ExpectBars(Panels[1], Snapshot(SelectionData));
    ExpectBars(Panels[2], Snapshot(QuickData));
  }
  WaitForRunEnd();
}

// On a slow display every exchange keeps the main thread a millisecond, and the workers post
// again at once: input must still be taken in the next turn of the loop, and the race must
// still draw every exchange.
TEST_F(WindowTest, OnASlowDisplayInputMidRunIsTakenInTheNextTurn) {
  HeadlessDisplay().SetPresentDelay(std::chrono::milliseconds(1));
  Click();
  ASSERT_TRUE(RunUntil([&] { return Clicks == 1; }));
  const TRect panel = Form->BubbleSortBox->BoundsRect();
  for (int moment = 0; moment < 5; ++moment) {
    const uint64_t presented = HeadlessDisplay().PresentCount();
    ASSERT_TRUE(RunUntil([&] { return HeadlessDisplay().PresentCount() > presented + 20; }));
    ASSERT_GT(Form->RunningCount(), 0);
    HeadlessDisplay().PostClick(panel.Left + 5, panel.Top + 5);
    Application->HandleMessage();
    Application->HandleMessage();
    EXPECT_EQ(HeadlessDisplay().QueuedEvents(), 0u) << "moment " << moment;
  }
  HeadlessDisplay().SetPresentDelay(std::chrono::microseconds(0));
  WaitForRunEnd();
  ExpectBars(Panels[0], Snapshot(BubbleData));
  ExpectBars(Panels[1], Snapshot(SelectionData));
  ExpectBars(Panels[2], Snapshot(QuickData));
}

// Starts a run on the real window, closes it mid-run and exits as the program does.
[[noreturn]] void CloseMidRun() {
  HeadlessDisplay();
  Application->CreateForm(ThreadSortForm);
  ThreadSortForm->Show();
  ThreadSortForm->StartBtn->Click();
  RunUntil([] { return BubbleData[0] != SelectionData[0] || BubbleData[1] != QuickData[1]; },
           std::chrono::seconds(5));
  TDisplayEvent close;
  close.Kind = TDisplayEvent::TKind::Close;
  HeadlessDisplay().PostEvent(close);
  Application->Run();
  const bool running = ThreadSortForm->RunningCount() > 0;
  delete ThreadSortForm;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::exit(running ? 0 : 3);
}

// The same on a slow display, where the workers' requests fill every turn: the close is
// taken by the first turn after it is posted.
[[noreturn]] void CloseMidRunOnASlowDisplay() {
  HeadlessDisplay().SetPresentDelay(std::chrono::milliseconds(1));
  Application->CreateForm(ThreadSortForm);
  ThreadSortForm->Show();
  ThreadSortForm->StartBtn->Click();
  const uint64_t presented = HeadlessDisplay().PresentCount();
  RunUntil([&] { return HeadlessDisplay().PresentCount() > presented + 50; },
           std::chrono::seconds(5));
  TDisplayEvent close;
  close.Kind = TDisplayEvent::TKind::Close;
  HeadlessDisplay().PostEvent(close);
  Application->HandleMessage();
  const bool closed = Application->Terminated() && ThreadSortForm->RunningCount() > 0;
  std::_Exit(closed ? 0 : 3);
}

TEST(WindowDeathTest, ClosingDuringARunEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CloseMidRun(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CloseMidRunOnASlowDisplay(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvenel
