// The window as assistive technology reads it, on the in-memory display, which keeps the form's
// accessible model and records every change it is told of: the nodes' roles, names, states and
// bounds, the button's action racing as a click does, and the changes a race and the focus make.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/HeadlessApp.h"
#include "tests/support/Values.h"
#include "tests/support/WindowFixture.h"
#include "window/ThSort.h"

namespace korvenel {
namespace {

using testing::HeadlessDisplay;
using testing::RunUntil;
using testing::Snapshot;
using testing::Sorted;
using testing::TValues;
using TNotice = THeadlessDisplay::TAccessibleNotice;
using C = TAccessibleChange;
using R = TAccessibleRole;

class AccessibilityTest
    : public testing::TWindowFixture<TThreadSortForm, ThreadSortForm, DataReady> {
 protected:
  void SetUp() override {
    TWindowFixture::SetUp();
    Display().PostEvent(TDisplayEvent::Of(TDisplayEvent::TKind::FocusIn));
    ASSERT_TRUE(RunUntil([this] { return FForm->Active(); }));
    Display().RecordAccessible(true);
    Display().TakeAccessibleChanges();
  }
  void TearDown() override {
    Display().RecordAccessible(false);
    TWindowFixture::TearDown();
  }
  static TAccessibleModel& Model() { return *Display().AccessibleModel(); }
  // The node of the control, found as a client finds it: by walking the nodes.
  static int32_t IndexOf(R Role, const std::string& Name) {
    for (int32_t i = 0; i < Model().AccessibleCount(); ++i) {
      const TAccessibleNode node = Model().AccessibleNode(i);
      if (node.Role == Role && node.Name == Name) return i;
    }
    return -1;
  }
  static int32_t ButtonIndex() { return IndexOf(R::PushButton, "Start Sorting"); }
  static std::vector<C> ChangesOf(const std::vector<TNotice>& Changes, int32_t Index) {
    std::vector<C> of;
    for (const TNotice& notice : Changes)
      if (notice.Index == Index) of.push_back(notice.Change);
    return of;
  }
  void PostAction(int32_t Index) { Display().PostEvent(TDisplayEvent::ActionEvent(Index)); }
  // Posts the focus requests and runs the loop until it has taken them all.
  static void RequestFocus(std::initializer_list<int32_t> Indices) {
    for (int32_t index : Indices)
      Display().PostEvent(TDisplayEvent::FocusRequestEvent(index));
    ASSERT_TRUE(RunUntil([] { return HeadlessDisplay().QueuedEvents() == 0; }));
  }
};

TEST_F(AccessibilityTest, TheWindowAndEachControlWithARoleAreNodesReadFromTheControls) {
  ASSERT_EQ(Display().AccessibleModel(), FForm);
  const TAccessibleNode window = Model().AccessibleNode(0);
  EXPECT_EQ(window.Role, R::Window);
  EXPECT_EQ(window.Name, "Korvenel");
  EXPECT_TRUE(window.States.Active);
  EXPECT_EQ(window.Bounds, (TRect{0, 0, FForm->ClientWidth, FForm->ClientHeight}));
  // The bevels have no role: three panels, three captions and the button.
  ASSERT_EQ(Model().AccessibleCount(), 8);
  struct TExpected {
    const TControl* Control;
    R Role;
    const char* Name;
    const char* Description;
    const char* Action;
  };
  const TExpected expected[] = {
      {FForm->BubbleSortBox, R::Image, "Bubble Sort", "unsorted", ""},
      {FForm->SelectionSortBox, R::Image, "Selection Sort", "unsorted", ""},
      {FForm->QuickSortBox, R::Image, "Quick Sort", "unsorted", ""},
      {FForm->Label1, R::Label, "Bubble Sort", "", ""},
      {FForm->Label2, R::Label, "Selection Sort", "", ""},
      {FForm->Label3, R::Label, "Quick Sort", "", ""},
      {FForm->StartBtn, R::PushButton, "Start Sorting", "", "click"},
  };
  for (const TExpected& want : expected) {
    const int32_t index = IndexOf(want.Role, want.Name);
    ASSERT_GT(index, 0) << want.Name;
    EXPECT_EQ(FForm->AccessibleControl(index), want.Control) << want.Name;
    const TAccessibleNode node = Model().AccessibleNode(index);
    EXPECT_EQ(node.Description, want.Description) << want.Name;
    EXPECT_EQ(node.Action, want.Action) << want.Name;
    EXPECT_EQ(node.Bounds, want.Control->BoundsRect()) << want.Name;
    EXPECT_TRUE(node.States.Enabled) << want.Name;
    const bool button = want.Role == R::PushButton;
    EXPECT_EQ(node.States.Focusable, button) << want.Name;
    EXPECT_EQ(node.States.Focused, button) << want.Name;
  }
  // A renamed caption renames the panel it labels, and both are told.
  FForm->Label2->SetCaption("Straight Selection");
  EXPECT_EQ(Model().AccessibleNode(IndexOf(R::Image, "Straight Selection")).Description,
            "unsorted");
  const std::vector<TNotice> changes = Display().TakeAccessibleChanges();
  EXPECT_EQ(changes, (std::vector<TNotice>{{IndexOf(R::Label, "Straight Selection"), C::Name},
                                           {IndexOf(R::Image, "Straight Selection"), C::Name}}));
  FForm->Label2->SetCaption("Selection Sort");
}

// The action runs as the program's next event and clicks the button as the mouse does: one race,
// the button disabled and its focus given to the form meanwhile, each panel sorting and sorted.
TEST_F(AccessibilityTest, TheButtonsActionRacesAsAClickDoes) {
  const TValues shown = Snapshot(BubbleData);
  const int32_t button = ButtonIndex();
  FAfterClick = [&] {
    const TAccessibleNode node = Model().AccessibleNode(button);
    EXPECT_FALSE(node.States.Enabled);
    EXPECT_FALSE(node.States.Focused);
    for (const TPaintBox* panel : FPanels)
      EXPECT_EQ(panel->AccessibleDescription(), "sorting");
  };
  PostAction(button);
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  // Asked again while the race runs, the action does nothing, as a click on a disabled button.
  PostAction(button);
  WaitForRunEnd();
  EXPECT_EQ(FClicks, 1);
  for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
    EXPECT_EQ(Snapshot(*data), Sorted(shown));
  const std::vector<TNotice> changes = Display().TakeAccessibleChanges();
  EXPECT_EQ(ChangesOf(changes, button), (std::vector<C>{C::Focused, C::Enabled, C::Enabled}));
  for (const TPaintBox* panel : FPanels) {
    const int32_t index = IndexOf(R::Image, panel->AccessibleName());
    EXPECT_EQ(ChangesOf(changes, index), (std::vector<C>{C::Description, C::Description}));
    EXPECT_EQ(panel->AccessibleDescription(), "sorted");
  }
  EXPECT_TRUE(Model().AccessibleNode(button).States.Enabled);
  // The next race's fresh data is unsorted again before its workers start.
  FAfterClick = nullptr;
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 2; }));
  const std::vector<TNotice> next = Display().TakeAccessibleChanges();
  EXPECT_EQ(ChangesOf(next, IndexOf(R::Image, "Quick Sort")),
            (std::vector<C>{C::Description, C::Description}));
}

TEST_F(AccessibilityTest, AnActionOfANodeWithoutOneOrOfNoNodeDoesNothing) {
  for (int32_t index : {0, IndexOf(R::Image, "Bubble Sort"), IndexOf(R::Label, "Quick Sort"),
                        Model().AccessibleCount(), -1})
    PostAction(index);
  ASSERT_TRUE(RunUntil([] { return HeadlessDisplay().QueuedEvents() == 0; }));
  EXPECT_EQ(FClicks, 0);
  EXPECT_TRUE(Display().TakeAccessibleChanges().empty());
}

// The window's activation is told on its node and the button's focus with it; Tab after a race
// gives the button back the focus the race took.
TEST_F(AccessibilityTest, FocusAndActivationChangesAreToldOnceEach) {
  const int32_t button = ButtonIndex();
  Display().PostEvent(TDisplayEvent::Of(TDisplayEvent::TKind::FocusOut));
  ASSERT_TRUE(RunUntil([&] { return !FForm->Active(); }));
  EXPECT_FALSE(Model().AccessibleNode(button).States.Focused);
  Display().PostEvent(TDisplayEvent::Of(TDisplayEvent::TKind::FocusIn));
  ASSERT_TRUE(RunUntil([&] { return FForm->Active(); }));
  EXPECT_EQ(Display().TakeAccessibleChanges(),
            (std::vector<TNotice>{
                {0, C::Active}, {button, C::Focused}, {0, C::Active}, {button, C::Focused}}));
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  WaitForRunEnd();
  Display().TakeAccessibleChanges();
  EXPECT_FALSE(Model().AccessibleNode(button).States.Focused);
  Display().PostKey(TKey::Tab);
  ASSERT_TRUE(RunUntil([&] { return FForm->ActiveControl() != nullptr; }));
  EXPECT_EQ(Display().TakeAccessibleChanges(), (std::vector<TNotice>{{button, C::Focused}}));
  EXPECT_TRUE(Model().AccessibleNode(button).States.Focused);
}

// A client's request moves the focus as Tab does, to a control that can take it now, and the
// change is told once; asked of anything else, or of the disabled button, it does nothing.
// Space then presses the button it moved to.
TEST_F(AccessibilityTest, AFocusRequestFocusesTheButtonAsTabDoesAndNothingElse) {
  const int32_t button = ButtonIndex();
  Click();
  ASSERT_TRUE(RunUntil([&] { return FClicks == 1; }));
  WaitForRunEnd();
  ASSERT_EQ(FForm->ActiveControl(), nullptr);
  Display().TakeAccessibleChanges();

  RequestFocus({0, IndexOf(R::Image, "Bubble Sort"), IndexOf(R::Label, "Quick Sort"),
                Model().AccessibleCount(), -1});
  EXPECT_EQ(FForm->ActiveControl(), nullptr);
  EXPECT_TRUE(Display().TakeAccessibleChanges().empty());
  FForm->StartBtn->SetEnabled(false);
  RequestFocus({button});
  EXPECT_EQ(FForm->ActiveControl(), nullptr);
  FForm->StartBtn->SetEnabled(true);
  EXPECT_EQ(Display().TakeAccessibleChanges(),
            (std::vector<TNotice>{{button, C::Enabled}, {button, C::Enabled}}));

  // Asked twice, the focus moves once.
  RequestFocus({button, button});
  EXPECT_EQ(FForm->ActiveControl(), FForm->StartBtn);
  EXPECT_TRUE(Model().AccessibleNode(button).States.Focused);
  EXPECT_EQ(Display().TakeAccessibleChanges(), (std::vector<TNotice>{{button, C::Focused}}));
  Display().PostKey(TKey::Space);
  ASSERT_TRUE(RunUntil([&] { return FClicks == 2; }));
}

}  // namespace
}  // namespace korvenel
