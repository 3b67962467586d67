#pragma once

// The program's window, made and shown afresh for each test on the test program's in-memory
// display. The window's class and the globals it works with live in window/, which this
// folder may not include: the test program names them as the fixture's arguments.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/forms/Application.h"
#include "platform/forms/PaintBox.h"
#include "platform/headless/HeadlessDisplay.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/Pixels.h"
#include "tests/support/Values.h"

namespace korvenel::testing {

// TWindowForm is the window's class, TheForm the global that holds the program's window and
// FreshData the flag that says its arrays hold data no run has sorted; each test starts with
// fresh data, made when the window is.
template <class TWindowForm, TWindowForm*& TheForm, bool& FreshData>
class TWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test program with a display class of its own has made it already.
    if (!ApplicationDisplay()) HeadlessDisplay();
    FreshData = false;
    Application->CreateForm(TheForm);
    FForm = TheForm;
    const uint64_t presented = Display().PresentCount();
    FForm->Show();
    // The window's first expose paints it.
    ASSERT_TRUE(RunUntil([&] { return Display().PresentCount() > presented; }));
    FPanels = {FForm->BubbleSortBox, FForm->SelectionSortBox, FForm->QuickSortBox};
    // Count the runs the button starts, and note the data each one starts on.
    const TNotifyEvent click = FForm->StartBtn->OnClick;
    FForm->StartBtn->OnClick = [this, click](TObject* Sender) {
      ++FClicks;
      click(Sender);
      // The workers may have made their first exchanges, but have drawn none yet.
      FStartData = ShownBars(Display().Screen(), *FPanels[0]);
      if (FAfterClick) FAfterClick();
    };
  }
  void TearDown() override {
    if (!FForm) return;
    // A test may end mid-run; let it finish so no worker outlives its panel.
    EXPECT_TRUE(RunUntil([this] { return FForm->RunningCount() == 0; }, FRunEndLimit));
    delete FForm;
    TheForm = nullptr;
  }

  static THeadlessDisplay& Display() { return *ApplicationDisplay(); }

  // The screen pixel at (X, Y) of Panel.
  static TPixel Shown(const TPaintBox* Panel, int32_t X, int32_t Y) {
    return Display().Screen().Pixel(Panel->Left() + X, Panel->Top() + Y);
  }
  // Whether Panel shows exactly Values as bars on the screen.
  static ::testing::AssertionResult PanelShows(const TPaintBox* Panel, const TValues& Values) {
    return ShowsBars(Display().Screen(), *Panel, Values);
  }

  TPoint StartCentre() const {
    const TRect r = FForm->StartBtn->BoundsRect();
    return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
  }
  // Posts a click on Start.
  void Click() const {
    const TPoint centre = StartCentre();
    Display().PostClick(centre.X, centre.Y);
  }
  void WaitForRunEnd() {
    ASSERT_TRUE(RunUntil([this] { return FForm->StartBtn->Enabled(); }));
  }

  TWindowForm* FForm = nullptr;
  std::array<TPaintBox*, 3> FPanels{};
  // Runs started by Start, and the data on the first panel when the last one started.
  int FClicks = 0;
  TValues FStartData{};
  // Called at the end of each of Start's clicks.
  std::function<void()> FAfterClick;
  // How long the end of a test waits for a run that is still going.
  std::chrono::milliseconds FRunEndLimit = std::chrono::seconds(20);
};

}  // namespace korvenel::testing
