// The whole program in-process on the Win32 display (Wine in CI), read and driven as a screen
// reader does: through the window's MSAA object (AccessibleObjectFromWindow) and the WinEvents
// it sends; and what the system's settings change on the screen: the colours
// (WM_SYSCOLORCHANGE) and the focus cues (SPI_GETKEYBOARDCUES, WM_UPDATEUISTATE).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Application.h"
#include "tests/support/Values.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/Win32Accessible.h"
#include "tests/support/Win32App.h"
#include "tests/support/Win32TestSupport.h"
#include "window/ThSort.h"

namespace korvenel {
namespace {

using testing::App;
using testing::ReadClient;
using testing::RunUntil;
using testing::Snapshot;
using testing::Sorted;
using testing::TAccessibleClient;
using testing::TAccessibleRect;
using testing::TComScope;
using testing::TValues;
using testing::TWinEventRecorder;

// Takes the WinEvents on their way to this thread until Done holds, or the wait limit has
// passed, leaving its messages queued for the program's loop. Returns whether Done holds.
bool TakeWinEventsUntil(const std::function<bool()>& Done) {
  const auto deadline = std::chrono::steady_clock::now() + testing::WaitLimit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  }
  return true;
}

TPixel Rgb(COLORREF Color) {
  return (GetRValue(Color) << 16) | (GetGValue(Color) << 8) | GetBValue(Color);
}

// The keyboard-cues setting, set for the test and put back after it.
class TKeyboardCuesSetting {
 public:
  explicit TKeyboardCuesSetting(bool Cues) {
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &FWas, 0);
    Set(Cues);
  }
  ~TKeyboardCuesSetting() { Set(FWas != FALSE); }
  TKeyboardCuesSetting(const TKeyboardCuesSetting&) = delete;
  TKeyboardCuesSetting& operator=(const TKeyboardCuesSetting&) = delete;

  static bool Now() {
    BOOL cues = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    return cues != FALSE;
  }

 private:
  static void Set(bool Cues) {
    SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0,
                          reinterpret_cast<PVOID>(static_cast<UINT_PTR>(Cues)), 0);
  }
  BOOL FWas = FALSE;
};

class TWin32AccessibilityTest
    : public testing::TWin32WindowFixture<TThreadSortForm, ThreadSortForm, DataReady> {
 protected:
  // Makes and shows the program's window, and runs until its first paint is on the screen.
  void Open() {
    TWin32WindowFixture::Open();
    ASSERT_TRUE(RunUntil([this] { return ScreenMatches() && FForm->Active(); }));
  }

  bool ScreenMatches() const {
    const std::vector<TPixel> screen = Screen();
    const TSurface& surface = FForm->Surface();
    return std::equal(screen.begin(), screen.end(), surface.Data());
  }

  // Bounds in the client area on the screen, as a client is told them.
  TAccessibleRect OnScreen(const TRect& Bounds) const {
    POINT origin{Bounds.Left, Bounds.Top};
    ClientToScreen(FWindow, &origin);
    return {origin.x, origin.y, Bounds.Width(), Bounds.Height()};
  }

  // The first pixel of the button's dotted focus rectangle, four pixels in from its corner.
  TPixel FocusDot() const {
    const TRect r = FForm->StartBtn->BoundsRect();
    return FForm->Surface().Pixel(r.Left + 4, r.Top + 4);
  }

  TComScope FCom;
};

// What a screen reader finds: the window's client area, a dialog named by its caption, with
// the three captions as text, the three panels as graphics named by their captions and the
// button, each where the window shows it; the button named, focused, pressable.
TEST_F(TWin32AccessibilityTest, ClientAreaReadsAsTheWindowShowsIt) {
  Open();
  const TAccessibleClient client(FWindow);
  ASSERT_EQ(client.Result, S_OK);
  ASSERT_NE(client.Object(), nullptr);
  EXPECT_EQ(client.Role(CHILDID_SELF), ROLE_SYSTEM_DIALOG);
  EXPECT_EQ(client.Name(CHILDID_SELF), L"Korvenel");
  EXPECT_EQ(client.Location(CHILDID_SELF),
            OnScreen({0, 0, FForm->ClientWidth, FForm->ClientHeight}));

  struct TExpected {
    LONG Role;
    const wchar_t* Name;
    const wchar_t* Description;
    const TControl* Control;
    LONG State;
  };
  const LONG text = STATE_SYSTEM_READONLY;
  const std::vector<TExpected> expected = {
      {ROLE_SYSTEM_GRAPHIC, L"Bubble Sort", L"unsorted", FForm->BubbleSortBox, 0},
      {ROLE_SYSTEM_GRAPHIC, L"Selection Sort", L"unsorted", FForm->SelectionSortBox, 0},
      {ROLE_SYSTEM_GRAPHIC, L"Quick Sort", L"unsorted", FForm->QuickSortBox, 0},
      {ROLE_SYSTEM_STATICTEXT, L"Bubble Sort", L"", FForm->Label1, text},
      {ROLE_SYSTEM_STATICTEXT, L"Selection Sort", L"", FForm->Label2, text},
      {ROLE_SYSTEM_STATICTEXT, L"Quick Sort", L"", FForm->Label3, text},
      {ROLE_SYSTEM_PUSHBUTTON, L"Start Sorting", L"", FForm->StartBtn,
       STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED},
  };
  ASSERT_EQ(client.ChildCount(), static_cast<LONG>(expected.size()));
  std::vector<TExpected> found;
  for (LONG id = 1; id <= client.ChildCount(); ++id) {
    const auto match = std::ranges::find_if(expected, [&](const TExpected& E) {
      return E.Role == client.Role(id) && E.Name == client.Name(id);
    });
    ASSERT_NE(match, expected.end()) << "child " << id;
    found.push_back(*match);
    EXPECT_EQ(client.Description(id), match->Description) << id;
    EXPECT_EQ(client.State(id), match->State) << id;
    EXPECT_EQ(client.Location(id), OnScreen(match->Control->BoundsRect())) << id;
    EXPECT_EQ(client.DefaultAction(id), match->Role == ROLE_SYSTEM_PUSHBUTTON ? L"Press" : L"")
        << id;
  }
  EXPECT_EQ(found.size(), expected.size());

  // The focus is the button's; the client area itself is focusable, not focused.
  const LONG button = client.FindRole(ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(client.Focus(), button);
  EXPECT_EQ(client.State(CHILDID_SELF), STATE_SYSTEM_FOCUSABLE);
  // A point finds the node under it; one outside the controls, the client area.
  const TAccessibleRect at = client.Location(button);
  EXPECT_EQ(client.HitTest(at.Left + at.Width / 2, at.Top + at.Height / 2), button);
  const TAccessibleRect whole = client.Location(CHILDID_SELF);
  EXPECT_EQ(client.HitTest(whole.Left + 1, whole.Top + 1), CHILDID_SELF);
  EXPECT_EQ(client.HitTest(whole.Left - 5, whole.Top - 5), -1);
  // Next and previous walk the children from the first to the last and back.
  std::vector<LONG> forth{client.Navigate(NAVDIR_FIRSTCHILD, CHILDID_SELF)};
  while (forth.back() > 0)
    forth.push_back(client.Navigate(NAVDIR_NEXT, forth.back()));
  EXPECT_EQ(forth, (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7, -1}));
  EXPECT_EQ(client.Navigate(NAVDIR_LASTCHILD, CHILDID_SELF), 7);
  EXPECT_EQ(client.Navigate(NAVDIR_PREVIOUS, 1), -1);
  // A child id the window does not have is refused.
  EXPECT_EQ(client.Object()->get_accRole(testing::ChildVariant(8), nullptr), E_POINTER);
  VARIANT role;
  VariantInit(&role);
  EXPECT_EQ(client.Object()->get_accRole(testing::ChildVariant(8), &role), E_INVALIDARG);
}

// The button's default action is posted, not run inside the client's call: it clicks as the
// mouse does, once the program's loop takes it. The race runs to sorted on all three panels;
// meanwhile the button is unavailable, and its action refused; then it is available again.
// A screen reader hears all of it as WinEvents: the button's state changes, each panel's
// description to "sorting" and to "sorted".
TEST_F(TWin32AccessibilityTest, DefaultActionRacesThePanelsToSorted) {
  Open();
  const TValues fresh = Snapshot(BubbleData);
  ASSERT_NE(fresh, Sorted(fresh));
  const TAccessibleClient client(FWindow);
  ASSERT_NE(client.Object(), nullptr);
  const LONG button = client.FindRole(ROLE_SYSTEM_PUSHBUTTON);
  ASSERT_GT(button, 0);
  // The three panels are children in a row, in the window's order.
  const LONG panel = client.FindRole(ROLE_SYSTEM_GRAPHIC);
  ASSERT_EQ(client.Name(panel), L"Bubble Sort");
  TWinEventRecorder events(FWindow, GetCurrentProcessId());
  ASSERT_TRUE(events.Hooked());

  ASSERT_EQ(client.DoDefaultAction(button), S_OK);
  EXPECT_EQ(FForm->RunningCount(), 0) << "the action ran inside the client's call";
  ASSERT_TRUE(RunUntil([this] { return FForm->RunningCount() > 0; }));
  EXPECT_EQ(client.State(button) & STATE_SYSTEM_UNAVAILABLE, STATE_SYSTEM_UNAVAILABLE);
  EXPECT_EQ(client.DoDefaultAction(button), DISP_E_MEMBERNOTFOUND);
  for (LONG id = panel; id < panel + 3; ++id)
    EXPECT_EQ(client.Description(id), L"sorting");

  ASSERT_TRUE(RunUntil([this] { return FForm->RunningCount() == 0; }));
  // The events of the end reach this thread while it takes its messages.
  ASSERT_TRUE(TakeWinEventsUntil([&] {
    return events.ChildrenOf(EVENT_OBJECT_STATECHANGE).size() >= 3 &&
           events.ChildrenOf(EVENT_OBJECT_DESCRIPTIONCHANGE).size() >= 6;
  }));
  for (const TSortData* data : {&BubbleData, &SelectionData, &QuickData})
    EXPECT_EQ(Snapshot(*data), Sorted(fresh));
  // Available again; the focus, which a disabled button loses, stays with the window.
  EXPECT_EQ(client.State(button), STATE_SYSTEM_FOCUSABLE);
  for (LONG id = panel; id < panel + 3; ++id)
    EXPECT_EQ(client.Description(id), L"sorted");

  // Disabled, it lost the focus, which went to the client area, and was enabled again.
  EXPECT_EQ(events.ChildrenOf(EVENT_OBJECT_STATECHANGE),
            (std::vector<LONG>{button, button, button}));
  EXPECT_EQ(events.ChildrenOf(EVENT_OBJECT_FOCUS), (std::vector<LONG>{CHILDID_SELF}));
  std::vector<LONG> described = events.ChildrenOf(EVENT_OBJECT_DESCRIPTIONCHANGE);
  std::ranges::sort(described);
  EXPECT_EQ(described,
            (std::vector<LONG>{panel, panel, panel + 1, panel + 1, panel + 2, panel + 2}));
  EXPECT_TRUE(ScreenMatches());
}

// A client's SELFLAG_TAKEFOCUS is posted too, and gives the button the focus as Tab does, once
// it can take it: refused while it is disabled, and for what never takes the focus or for a
// selection, as nothing here is selectable. The focus is told as a WinEvent, and Space presses.
TEST_F(TWin32AccessibilityTest, TakeFocusGivesTheButtonTheFocusAsTabDoes) {
  Open();
  const TAccessibleClient client(FWindow);
  ASSERT_NE(client.Object(), nullptr);
  const LONG button = client.FindRole(ROLE_SYSTEM_PUSHBUTTON);
  ASSERT_GT(button, 0);
  // Disabled, the button loses the focus and is refused it.
  FForm->StartBtn->SetEnabled(false);
  EXPECT_EQ(client.Select(SELFLAG_TAKEFOCUS, button), S_FALSE);
  FForm->StartBtn->SetEnabled(true);
  ASSERT_EQ(FForm->ActiveControl(), nullptr);
  TWinEventRecorder events(FWindow, GetCurrentProcessId());
  ASSERT_TRUE(events.Hooked());

  const struct {
    LONG Flags;
    LONG Id;
    HRESULT Expected;
  } refused[] = {
      {SELFLAG_TAKEFOCUS, CHILDID_SELF, E_INVALIDARG},
      {SELFLAG_TAKEFOCUS, client.FindRole(ROLE_SYSTEM_STATICTEXT), E_INVALIDARG},
      {SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION, button, E_INVALIDARG},
      {SELFLAG_ADDSELECTION, button, E_INVALIDARG},
      {SELFLAG_NONE, button, S_OK},
      {SELFLAG_TAKEFOCUS, 8, E_INVALIDARG},
  };
  for (const auto& call : refused)
    EXPECT_EQ(client.Select(call.Flags, call.Id), call.Expected) << call.Flags << " " << call.Id;

  ASSERT_EQ(client.Select(SELFLAG_TAKEFOCUS, button), S_OK);
  EXPECT_EQ(FForm->ActiveControl(), nullptr) << "the focus moved inside the client's call";
  ASSERT_TRUE(RunUntil([this] { return FForm->ActiveControl() == FForm->StartBtn; }));
  ASSERT_TRUE(TakeWinEventsUntil([&] { return !events.ChildrenOf(EVENT_OBJECT_FOCUS).empty(); }));
  EXPECT_EQ(events.ChildrenOf(EVENT_OBJECT_FOCUS), (std::vector<LONG>{button}));
  EXPECT_EQ(client.Focus(), button);
  EXPECT_EQ(client.State(button), STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);

  PostMessageW(FWindow, WM_KEYDOWN, VK_SPACE, 0);
  PostMessageW(FWindow, WM_KEYUP, VK_SPACE, 0);
  EXPECT_TRUE(RunUntil([this] { return FForm->RunningCount() > 0; }));
}

// A window that is closed lets its object go: a client still holding it is told so, and the
// program goes on (here: a new window answers anew).
TEST_F(TWin32AccessibilityTest, AnObjectHeldPastItsWindowIsDisconnected) {
  Open();
  const TAccessibleClient client(FWindow);
  ASSERT_NE(client.Object(), nullptr);
  delete FForm;
  ThreadSortForm = nullptr;
  FForm = nullptr;
  LONG count = -1;
  EXPECT_EQ(client.Object()->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(client.Name(CHILDID_SELF), L"");
  Open();
  const TAccessibleClient again(FWindow);
  ASSERT_NE(again.Object(), nullptr);
  EXPECT_EQ(again.ChildCount(), 7);
}

// A new colour scheme (here the button face, which is the window's background too) is
// loaded and painted at once, the whole window in it.
TEST_F(TWin32AccessibilityTest, SystemColourChangeRepaintsInTheNewColours) {
  Open();
  const int index = COLOR_BTNFACE;
  const COLORREF was = GetSysColor(index);
  const COLORREF changed =
      was == RGB(0x30, 0x60, 0x90) ? RGB(0x90, 0x60, 0x30) : RGB(0x30, 0x60, 0x90);
  ASSERT_TRUE(SetSysColors(1, &index, &changed));
  const bool repainted = RunUntil([&] {
    return ScreenMatches() && FForm->Surface().Pixel(0, 0) == Rgb(changed) &&
           FForm->Surface().Pixel(FForm->ClientWidth - 1, FForm->ClientHeight - 1) == Rgb(changed);
  });
  const TRect button = FForm->StartBtn->BoundsRect();
  const TPixel face = FForm->Surface().Pixel(button.Left + 3, button.Top + button.Height() / 2);
  SetSysColors(1, &index, &was);
  EXPECT_TRUE(repainted);
  EXPECT_EQ(face, Rgb(changed));
  EXPECT_TRUE(
      RunUntil([&] { return ScreenMatches() && FForm->Surface().Pixel(0, 0) == Rgb(was); }));
}

// Where the system hides focus cues until the keyboard is used, the button shows its black
// default frame but not its dotted rectangle until a key is pressed in the window; where it
// shows them always, the rectangle is there from the start.
class TWin32FocusCuesTest : public TWin32AccessibilityTest,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(TWin32FocusCuesTest, DottedRectangleWaitsForTheKeyboardUnlessShownAlways) {
  const bool always = GetParam();
  const TKeyboardCuesSetting setting(always);
  ASSERT_EQ(TKeyboardCuesSetting::Now(), always);
  Open();
  const TPixel text = ColorToRGB(clBtnText);
  const TPixel face = ColorToRGB(clBtnFace);
  ASSERT_NE(text, face);
  EXPECT_EQ(FocusDot(), always ? text : face);

  const TRect r = FForm->StartBtn->BoundsRect();
  EXPECT_EQ(FForm->Surface().Pixel(r.Left, r.Top), ColorToRGB(clBlack)) << "not the default";

  PostMessageW(FWindow, WM_KEYDOWN, VK_SHIFT, 0);
  PostMessageW(FWindow, WM_KEYUP, VK_SHIFT, 0);
  EXPECT_TRUE(RunUntil([&] { return FocusDot() == text && ScreenMatches(); }));

  // Hidden again when the system says so (Windows does for a click, after the keyboard).
  SendMessageW(FWindow, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  EXPECT_TRUE(RunUntil([&] { return FocusDot() == (always ? text : face) && ScreenMatches(); }));
}

INSTANTIATE_TEST_SUITE_P(Setting, TWin32FocusCuesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "ShownAlways" : "HiddenUntilTheKeyboard";
                         });

}  // namespace
}  // namespace korvenel
