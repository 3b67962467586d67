// The whole program in-process on the Win32 display (Wine in CI) while the system runs a loop
// of its own: with the window's system menu open, the program's loop takes nothing, and the
// race and the window's paints must still be served from the system's loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/core/SyncQueue.h"
#include "platform/forms/Application.h"
#include "tests/support/Pixels.h"
#include "tests/support/Values.h"
#include "tests/support/Win32App.h"
#include "tests/support/Win32TestSupport.h"
#include "window/ThSort.h"

namespace korvenel {
namespace {

using testing::App;
using testing::FillClient;
using testing::InMenuLoop;
using testing::MenuArea;
using testing::ReadClient;
using testing::RunUntil;
using testing::TSystemMenuSession;

using testing::Moved;
using testing::Snapshot;
using testing::Sorted;
using testing::TValues;

// Not a colour the window paints with.
constexpr TPixel Scribble = 0x00FF00;

class TWin32ModalLoopTest
    : public testing::TWin32WindowFixture<TThreadSortForm, ThreadSortForm, DataReady> {
 protected:
  void SetUp() override {
    Open();
    // The window's first expose paints it.
    ASSERT_TRUE(RunUntil([this] { return Mismatches({}) == 0; }));
    FPanels = {FForm->BubbleSortBox, FForm->SelectionSortBox, FForm->QuickSortBox};
  }

  // The pixels outside Covered where the screen differs from the form's surface.
  size_t Mismatches(const TRect& Covered) const {
    const std::vector<TPixel> screen = Screen();
    const TSurface& surface = FForm->Surface();
    size_t count = 0;
    for (int32_t y = 0; y < surface.Height(); ++y)
      for (int32_t x = 0; x < surface.Width(); ++x)
        if (!Covered.Contains({x, y}) &&
            screen[static_cast<size_t>(y) * surface.Width() + x] != surface.Pixel(x, y))
          ++count;
    return count;
  }

  // Whether every panel on the screen shows Values as bars, on the rows that Covered (the
  // menu) leaves whole.
  ::testing::AssertionResult PanelsShow(const TValues& Values, const TRect& Covered = {}) const {
    const TSurface screen =
        testing::ClientSurface(FWindow, FForm->ClientWidth, FForm->ClientHeight);
    for (const TPaintBox* panel : FPanels)
      if (auto shown = testing::ShowsBars(screen, *panel, Values, Covered); !shown) return shown;
    return ::testing::AssertionSuccess();
  }
  // How many bars of the panels lie on rows that Covered leaves whole.
  int UncoveredBars(const TRect& Covered) const {
    int bars = 0;
    for (const TPaintBox* panel : FPanels)
      for (int32_t i = 0; i < SortDataCount; ++i) {
        const int32_t y = panel->Top() + 2 * i + 1;
        bars += TRect{panel->Left(), y, panel->Left() + panel->Width(), y + 1}
                    .Intersect(Covered)
                    .IsEmpty();
      }
    return bars;
  }

  // A press and a release on Start, posted.
  void PostClick() const {
    const TRect r = FForm->StartBtn->BoundsRect();
    const LPARAM at = MAKELPARAM(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    PostMessageW(FWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(FWindow, WM_LBUTTONUP, 0, at);
  }

  std::array<TPaintBox*, 3> FPanels{};
};

// Start is clicked and the system menu opened right behind it, both through the program's
// loop, so the menu opens with the race at its very beginning. From inside the menu's loop:
// the race runs to its end and the window shows the sorted bars; then the window is covered
// over and invalidated, and its paint is served there too. Once the menu is closed the program's
// loop serves as before, a second race included.
TEST_F(TWin32ModalLoopTest, TheRaceEndsAndTheWindowRepaintsWhileTheSystemMenuIsOpen) {
  const TValues fresh = Snapshot(BubbleData);
  ASSERT_FALSE(std::is_sorted(fresh.begin(), fresh.end()));
  enum class TStep { Entered, Racing, Repainting } step = TStep::Entered;
  int32_t runningAtEntry = -1;
  bool unsortedAtEntry = false;
  bool racedToTheEnd = false;
  bool repainted = false;
  TSystemMenuSession menu(
      FWindow,
      [&] {
        const TRect covered = MenuArea(FWindow);
        switch (step) {
          case TStep::Entered:
            runningAtEntry = FForm->RunningCount();
            unsortedAtEntry = Snapshot(QuickData) != Sorted(fresh);
            step = TStep::Racing;
            return false;
          case TStep::Racing:
            if (FForm->RunningCount() > 0) return false;
            racedToTheEnd = true;
            EXPECT_TRUE(FForm->StartBtn->Enabled());
            for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
              EXPECT_EQ(Snapshot(*data), Sorted(fresh));
            EXPECT_TRUE(PanelsShow(Sorted(fresh), covered));
            EXPECT_GE(UncoveredBars(covered), 2 * SortDataCount);
            FillClient(FWindow, Scribble);
            EXPECT_GT(Mismatches(covered), 0u);
            InvalidateRect(FWindow, nullptr, TRUE);
            step = TStep::Repainting;
            return false;
          case TStep::Repainting:
            // The paint comes before the timer; this only makes sure of it.
            if (GetUpdateRect(FWindow, nullptr, FALSE)) return false;
            repainted = Mismatches(covered) == 0;
            return true;
        }
        return true;
      },
      [] { App().Display().Wake(); });

  PostClick();
  menu.Start(std::chrono::seconds(30));
  ASSERT_TRUE(RunUntil([&] { return menu.Closed(); }, std::chrono::seconds(90)));
  EXPECT_TRUE(menu.Opened());
  EXPECT_EQ(runningAtEntry, 3);
  EXPECT_TRUE(unsortedAtEntry);
  EXPECT_TRUE(racedToTheEnd);
  EXPECT_TRUE(repainted);
  EXPECT_FALSE(InMenuLoop(FWindow));
  EXPECT_EQ(FForm->RunningCount(), 0);

  PostClick();
  ASSERT_TRUE(RunUntil([this] { return !FForm->StartBtn->Enabled(); }));
  const TValues second = Snapshot(BubbleData);
  EXPECT_NE(second, fresh);
  ASSERT_TRUE(RunUntil([this] { return FForm->StartBtn->Enabled(); }));
  EXPECT_EQ(FForm->RunningCount(), 0);
  for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
    EXPECT_EQ(Snapshot(*data), Sorted(second));
  EXPECT_TRUE(PanelsShow(Sorted(second)));
}

// A loop of the system's that runs inside one of the program's handlers is the program's: here
// Start's click handler opens the system menu itself, and while it is open the workers wait,
// all three of them, with their wake taken by the menu's loop, and nothing is served or drawn. Once
// the handler is over the program's loop serves them, and the race ends.
TEST_F(TWin32ModalLoopTest, NothingIsServedInsideALoopOfTheSystemsThatAHandlerRuns) {
  const TValues fresh = Snapshot(BubbleData);
  bool allWaiting = false;
  bool untouched = false;
  TSystemMenuSession menu(
      FWindow,
      [&] {
        const bool wakeTaken = !(HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE);
        if (!TSyncQueue::Instance().WaitForPending(3, std::chrono::milliseconds(0)) || !wakeTaken)
          return false;
        allWaiting = FForm->RunningCount() == 3;
        // Each worker has made its first exchange and waits for it to be drawn: no more
        // than two elements of an array have moved, and the screen still shows the data.
        untouched = true;
        for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData}) {
          const TValues now = Snapshot(*data);
          untouched = untouched && Moved(now, fresh) <= 2 && Sorted(now) == Sorted(fresh);
        }
        untouched = untouched && PanelsShow(fresh);
        return true;
      },
      [] {});
  const TNotifyEvent click = FForm->StartBtn->OnClick;
  FForm->StartBtn->OnClick = [&](TObject* Sender) {
    click(Sender);
    menu.Run(std::chrono::seconds(30));
  };

  PostClick();
  ASSERT_TRUE(RunUntil([&] { return menu.Closed(); }));
  EXPECT_TRUE(menu.Opened());
  EXPECT_TRUE(allWaiting);
  EXPECT_TRUE(untouched);
  ASSERT_TRUE(RunUntil([this] { return FForm->StartBtn->Enabled(); }));
  for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
    EXPECT_EQ(Snapshot(*data), Sorted(fresh));
  EXPECT_TRUE(PanelsShow(Sorted(fresh)));
}

}  // namespace
}  // namespace korvenel
