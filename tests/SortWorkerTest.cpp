// In-memory display only: exposes posted from the worker's thread at set moments of a sort.
// The sort worker on the in-memory display: each exchange drawn on its panel and on the
// screen before the worker goes on, the end reported once, the worker released.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/PaintBox.h"
#include "sorting/SortData.h"
#include "sorting/SortThds.h"
#include "tests/support/Events.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/Pixels.h"
#include "tests/support/WaitLimit.h"

namespace korvenel {
namespace {

using testing::HeadlessDisplay;
using testing::RunUntil;

constexpr TRect PanelBounds{10, 30, 10 + 218, 30 + 286};

// A form with one panel that shows Values as bars.
class TPanelForm : public TForm {
 public:
  explicit TPanelForm(TComponent* Owner) : TForm(Owner) {
    ClientWidth = 300;
    ClientHeight = 330;
    Box = new TPaintBox(this);
    Box->SetParent(this);
    Box->SetBounds(PanelBounds);
    Box->OnPaint = [this](TObject*) {
      Box->Canvas()->Pen.Color = clRed;
      for (size_t i = 0; i < Values.size(); ++i)
        DrawBar(Box->Canvas(), static_cast<int32_t>(i), Values[i]);
    };
  }
  TPaintBox* Box;
  std::vector<TSharedInt32> Values;
};

class SortWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessDisplay();
    Application->CreateForm(FForm);
    FForm->Show();
    ASSERT_TRUE(RunUntil([] { return HeadlessDisplay().WindowShown(); }));
    Application->HandleMessage();  // the first expose
  }
  void TearDown() override { delete FForm; }

  // The screen pixel at (X, Y) of the panel.
  TPixel Shown(int32_t X, int32_t Y) const {
    const TRect panel = FForm->Box->BoundsRect();
    return HeadlessDisplay().Screen().Pixel(panel.Left + X, panel.Top + Y);
  }
  // How many pixels of row Y of the panel, from x = 0, are red.
  int32_t RedRun(int32_t Y) const {
    return testing::RedRun(HeadlessDisplay().Screen(), *FForm->Box, Y);
  }

  TPanelForm* FForm = nullptr;
};

// What a scripted worker saw on the screen right after one of its reports returned.
struct TSeen {
  int32_t High = -2;
  std::vector<std::vector<int32_t>> RedRuns;  // per report: the red run of each watched row
  std::vector<std::vector<TPixel>> Pixels;    // per report: watched pixels
};

// A worker that makes the reports it is given, looks at the screen after each, and does
// not touch the array.
class TScriptedSort : public TSortThread {
 public:
  struct TReport {
    int32_t FirstValue, SecondValue, FirstIndex, SecondIndex;
  };
  TScriptedSort(TPaintBox* Box, std::span<TSharedInt32> Values, std::vector<TReport> Reports,
                std::function<void(TSeen&)> Look, TSeen& Seen, const TThreadStartGate& Gate = {})
      : TSortThread(Box, Values, Gate),
        FReports(std::move(Reports)),
        FLook(std::move(Look)),
        FSeen(Seen) {}

 protected:
  void SortValues(TSharedInt32*, int32_t High) override {
    FSeen.High = High;
    for (const TReport& r : FReports) {
      ReportSwap(r.FirstValue, r.SecondValue, r.FirstIndex, r.SecondIndex);
      // The main thread is idle in its loop now; the request's completion orders these reads
      // after its drawing.
      FLook(FSeen);
    }
  }

 private:
  std::vector<TReport> FReports;
  std::function<void(TSeen&)> FLook;
  TSeen& FSeen;
};

TEST_F(SortWorkerTest, EachExchangeIsOnTheScreenWhenReportSwapReturns) {
  TSortData data{};
  data[3] = 100;
  data[4] = 20;
  data[7] = 55;
  std::copy(data.begin(), data.end(), std::back_inserter(FForm->Values));
  FForm->Repaint();
  TSeen seen;
  int ended = 0;
  auto look = [this](TSeen& S) {
    S.RedRuns.push_back({RedRun(7), RedRun(9), RedRun(15)});
    S.Pixels.push_back({Shown(19, 7), Shown(20, 7), Shown(99, 7), Shown(99, 9), Shown(100, 9)});
  };
  auto* worker = new TScriptedSort(FForm->Box, data, {{100, 20, 3, 4}, {55, 55, 7, 7}}, look, seen);
  worker->OnTerminate = [&](TObject*) { ++ended; };
  ASSERT_TRUE(RunUntil([&] { return ended == 1; }));

  EXPECT_EQ(seen.High, SortDataCount - 1);
  ASSERT_EQ(seen.RedRuns.size(), 2u);
  // Row 7 now carries 20, row 9 carries 100; the rest of old row 7 is background.
  EXPECT_EQ(seen.RedRuns[0], (std::vector<int32_t>{20, 100, 55}));
  const TPixel face = ColorToRGB(clBtnFace);
  EXPECT_EQ(seen.Pixels[0], (std::vector<TPixel>{clRed, face, face, clRed, face}));
  // An element exchanged with itself leaves its row as it was.
  EXPECT_EQ(seen.RedRuns[1], seen.RedRuns[0]);
}

TEST_F(SortWorkerTest, AWorkerSortsItsArrayAndTheScreenMatchesAFullPaint) {
  std::vector<TSharedInt32> values;
  for (int32_t v : {150, 3, 169, 0, 77, 77, 12, 140, 1, 99, 60, 61})
    values.push_back(v);
  FForm->Values = values;
  FForm->Repaint();
  int ended = 0;
  std::vector<TSortThread*> workers = {new TBubbleSort(FForm->Box, FForm->Values)};
  workers[0]->OnTerminate = [&](TObject*) { ++ended; };
  ASSERT_TRUE(RunUntil([&] { return ended == 1; }));

  std::vector<int32_t> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), FForm->Values.begin()));
  // What the exchanges left on the screen is what a full paint draws.
  std::vector<int32_t> before;
  for (int32_t y = 0; y < 2 * static_cast<int32_t>(sorted.size()) + 1; ++y)
    before.push_back(RedRun(y));
  FForm->Repaint();
  for (int32_t y = 0; y < static_cast<int32_t>(before.size()); ++y)
    EXPECT_EQ(before[y], RedRun(y)) << "row " << y;
  for (size_t i = 0; i < sorted.size(); ++i)
    EXPECT_EQ(RedRun(2 * static_cast<int32_t>(i) + 1), sorted[i]);
}

TEST_F(SortWorkerTest, AWorkerWithNothingToExchangeStillEndsOnceAndPassesItsHighIndex) {
  for (size_t count : {0u, 1u, 5u}) {
    std::vector<TSharedInt32> values(count, TSharedInt32(7));
    TSeen seen;
    int ended = 0;
    auto* worker = new TScriptedSort(
        FForm->Box, values, {}, [](TSeen&) {}, seen);
    worker->OnTerminate = [&](TObject*) { ++ended; };
    ASSERT_TRUE(RunUntil([&] { return ended == 1; })) << count;
    EXPECT_EQ(seen.High, static_cast<int32_t>(count) - 1);
    EXPECT_FALSE(RunUntil([&] { return ended > 1; }, std::chrono::milliseconds(20)));
  }
}

TEST_F(SortWorkerTest, ThreeWorkersRaceToTheEndOnTheirOwnArrays) {
  // Three panels' worth of data on one panel's rows would overlap; each worker here has
  // its own array and the same panel, which is enough to check the three are all served.
  std::vector<TSharedInt32> a, b, c;
  for (int32_t i = 0; i < 40; ++i) {
    a.push_back(40 - i);
    b.push_back((i * 37) % 41);
    c.push_back(i % 5);
  }
  int ended = 0;
  std::vector<TSortThread*> workers = {new TBubbleSort(FForm->Box, a),
                                       new TSelectionSort(FForm->Box, b),
                                       new TQuickSort(FForm->Box, c)};
  for (TSortThread* w : workers)
    w->OnTerminate = [&](TObject*) { ++ended; };
  ASSERT_TRUE(RunUntil([&] { return ended == 3; }));
  for (auto* v : {&a, &b, &c})
    EXPECT_TRUE(std::is_sorted(v->begin(), v->end()));
}

// A view of a worker's array that, at one store of the run, lets an expose be taken and the
// window painted first (or just after it), as a real expose may come in at any moment.
class TExposingView {
 public:
  struct TCase {
    const char* Name;
    int Strategy;  // 0 bubble, 1 selection, 2 quick
    int Store;     // which store of the run, from 1
    bool After;    // the paint comes right after that store rather than before it
  };
  class TElement {
   public:
    TElement(TExposingView& View, int32_t Index) : FView(View), FIndex(Index) {}
    operator int32_t() const { return FView.FValues[FIndex]; }
    TElement& operator=(int32_t Value) {
      FView.Store(FIndex, Value);
      return *this;
    }

   private:
    TExposingView& FView;
    int32_t FIndex;
  };

  TExposingView(TSharedInt32* Values, const TCase& Case, std::function<void()> Paint)
      : FValues(Values), FCase(Case), FPaint(std::move(Paint)) {}
  TElement operator[](int32_t Index) { return {*this, Index}; }

 private:
  void Store(int32_t Index, int32_t Value) {
    const bool now = ++FStores == FCase.Store;
    if (now && !FCase.After) FPaint();
    FValues[Index] = Value;
    if (now && FCase.After) FPaint();
  }

  TSharedInt32* FValues;
  const TCase& FCase;
  std::function<void()> FPaint;
  int FStores = 0;
};

void PrintTo(const TExposingView::TCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// A worker that sorts with one of the program's strategies through an exposing view.
class TExposedSort : public TSortThread {
 public:
  TExposedSort(TPaintBox* Box, std::span<TSharedInt32> Values, const TExposingView::TCase& Case,
               std::function<void()> Paint, const TThreadStartGate& Gate = {})
      : TSortThread(Box, Values, Gate), FCase(Case), FPaint(std::move(Paint)) {}

 protected:
  void SortValues(TSharedInt32* A, int32_t High) override {
    TExposingView view(A, FCase, FPaint);
    if (FCase.Strategy == 0) BubbleSortValues(*this, view, High);
    if (FCase.Strategy == 1) SelectionSortValues(*this, view, High);
    if (FCase.Strategy == 2) QuickSortValues(*this, view, High);
  }

 private:
  const TExposingView::TCase& FCase;
  std::function<void()> FPaint;
};

class SortWorkerExposeTest : public SortWorkerTest,
                             public ::testing::WithParamInterface<TExposingView::TCase> {};

// Whenever a full paint comes in, between the stores of an exchange or between them and its
// drawing, the run ends with the panel showing exactly its array, with no full paint after.
TEST_P(SortWorkerExposeTest, APaintAtAnyMomentLeavesThePanelShowingItsArrayAtTheEnd) {
  for (int32_t v : {150, 3, 169, 0, 77, 77, 12, 140, 1, 99, 60, 61})
    FForm->Values.push_back(v);
  FForm->Repaint();
  std::mutex lock;
  std::condition_variable painted;
  int paints = 0;
  const TNotifyEvent paint = FForm->Box->OnPaint;
  FForm->Box->OnPaint = [&](TObject* Sender) {
    paint(Sender);
    std::lock_guard guard(lock);
    ++paints;
    painted.notify_all();
  };
  // On the worker's thread: posts an expose of the whole window and waits until it is painted.
  const auto exposeAndWait = [&] {
    std::unique_lock guard(lock);
    const int before = paints;
    HeadlessDisplay().PostEvent(
        TDisplayEvent::ExposeEvent({0, 0, FForm->ClientWidth, FForm->ClientHeight}));
    EXPECT_TRUE(painted.wait_for(guard, testing::WaitLimit, [&] { return paints > before; }));
  };
  int ended = 0;
  auto* worker = new TExposedSort(FForm->Box, FForm->Values, GetParam(), exposeAndWait);
  worker->OnTerminate = [&](TObject*) { ++ended; };
  ASSERT_TRUE(RunUntil([&] { return ended == 1; }));
  EXPECT_EQ(paints, 1);
  const std::vector<int32_t> values(FForm->Values.begin(), FForm->Values.end());
  EXPECT_TRUE(testing::ShowsBars(HeadlessDisplay().Screen(), *FForm->Box, values));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SortWorkerExposeTest,
    ::testing::Values(TExposingView::TCase{"BubbleBeforeTheFirstStore", 0, 1, false},
                      TExposingView::TCase{"BubbleBetweenTheStores", 0, 1, true},
                      TExposingView::TCase{"BubbleAfterTheStores", 0, 2, true},
                      TExposingView::TCase{"SelectionBeforeTheFirstStore", 1, 1, false},
                      TExposingView::TCase{"SelectionBetweenTheStores", 1, 1, true},
                      TExposingView::TCase{"SelectionAfterTheStores", 1, 2, true},
                      TExposingView::TCase{"QuickBeforeTheFirstStore", 2, 1, false},
                      TExposingView::TCase{"QuickBetweenTheStores", 2, 1, true},
                      TExposingView::TCase{"QuickAfterTheStores", 2, 2, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace korvenel
