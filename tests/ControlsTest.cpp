// In-memory display only: it records the areas each paint presents and takes posted input at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Application.h"
#include "platform/forms/Bevel.h"
#include "platform/forms/Button.h"
#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/PaintBox.h"
#include "platform/headless/HeadlessDisplay.h"
#include "tests/support/Events.h"
#include "tests/support/HeadlessApp.h"

namespace korvenel {
namespace {

using TKind = TDisplayEvent::TKind;
// TDisplayEvent's builders of single events, by shorter names.
constexpr auto Event = TDisplayEvent::Of;
constexpr auto Key = TDisplayEvent::KeyEvent;
using testing::Mouse;

THeadlessDisplay& Headless() {
  return testing::HeadlessDisplay();
}

// The engine the controls draw their text with, to draw the captions they should show.
TFontEngine& Fonts() {
  return Headless().Fonts();
}

class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* Owner) : TForm(Owner) {
    ClientWidth = 200;
    ClientHeight = 120;
    Font.Height = -12;
  }
};

TPixel Darkest(const std::vector<TPixel>& Pixels) {
  TPixel darkest = 0xFF;
  for (TPixel pixel : Pixels)
    for (int shift : {0, 8, 16})
      darkest = std::min<TPixel>(darkest, (pixel >> shift) & 0xFF);
  return darkest;
}

// Each test gets a fresh main form, shown on the headless screen, with the window inactive.
class ControlsTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A test that waits for an event it never posted stops instead of hanging.
    Headless().SetWaitLimit(std::chrono::milliseconds(2000));
    Application->CreateForm(form);
    ASSERT_EQ(Application->MainForm(), form);
  }
  void TearDown() override { delete form; }

  template <class T>
  T* Make(const TRect& Bounds) {
    T* control = new T(form);
    control->SetParent(form);
    control->SetBounds(Bounds);
    return control;
  }

  TPaintBox* RedBox(const TRect& Bounds) {
    TPaintBox* box = Make<TPaintBox>(Bounds);
    box->OnPaint = [box](TObject*) {
      box->Canvas()->Brush.Color = clRed;
      box->Canvas()->FillRect({0, 0, box->Width(), box->Height()});
    };
    return box;
  }

  // Shows the form and lets it answer the first expose.
  void ShowForm() {
    form->Show();
    Send({});
  }

  // Posts the events and runs the loop until it has taken them all (one turn takes every
  // event that waits); with none, one turn takes what the display posted itself.
  void Send(const std::vector<TDisplayEvent>& Events) {
    for (const TDisplayEvent& event : Events)
      Headless().PostEvent(event);
    do
      Application->HandleMessage();
    while (Headless().QueuedEvents() > 0);
  }

  TPixel Pixel(int32_t X, int32_t Y) const { return Headless().Screen().Pixel(X, Y); }

  std::vector<TPixel> Region(const TRect& Area) const {
    std::vector<TPixel> pixels;
    for (int32_t y = Area.Top; y < Area.Bottom; ++y)
      for (int32_t x = Area.Left; x < Area.Right; ++x)
        pixels.push_back(Pixel(x, y));
    return pixels;
  }

  TTestForm* form = nullptr;
};

// ---- Bevel ----

TEST_F(ControlsTest, BevelDrawsExactlyItsFrameAndLeavesWhatIsUnderneath) {
  struct TCase {
    TBevelStyle Style;
    TColor Upper;  // left column and top row
    TColor Lower;  // right column and bottom row
  };
  const TCase cases[] = {{TBevelStyle::bsLowered, clBtnShadow, clBtnHighlight},
                         {TBevelStyle::bsRaised, clBtnHighlight, clBtnShadow}};
  const TRect bounds = RectOfSize(20, 30, 40, 25);
  RedBox(bounds);
  TBevel* bevel = Make<TBevel>(bounds);
  ShowForm();
  for (const TCase& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.Style));
    bevel->Style = test.Style;
    form->Repaint();
    const int32_t w = bounds.Width();
    const int32_t h = bounds.Height();
    // One pixel around the bevel too: it draws nothing outside its rectangle.
    for (int32_t y = -1; y <= h; ++y)
      for (int32_t x = -1; x <= w; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < w && y < h;
        TColor expected = inside ? clRed : clBtnFace;
        if (inside && (x == 0 || (y == 0 && x <= w - 2))) expected = test.Upper;
        if (inside && (x == w - 1 || (y == h - 1 && x >= 1))) expected = test.Lower;
        ASSERT_EQ(Pixel(bounds.Left + x, bounds.Top + y), ColorToRGB(expected))
            << "at " << x << "," << y;
      }
    EXPECT_EQ(Pixel(bounds.Right - 1, bounds.Top), ColorToRGB(test.Lower));
    EXPECT_EQ(Pixel(bounds.Left, bounds.Bottom - 1), ColorToRGB(test.Upper));
  }
}

// ---- Label ----

TEST_F(ControlsTest, LabelSizesItselfToItsCaptionInTheFormsFont) {
  for (int32_t height : {-11, -14}) {
    for (const char* caption : {"Bubble Sort", "Selection Sort", "W"}) {
      SCOPED_TRACE(std::string(caption) + " " + std::to_string(height));
      form->Font.Height = height;
      TLabel* label = Make<TLabel>(RectOfSize(7, 9, 150, 40));
      label->SetCaption(caption);
      const TTextExtent extent = Fonts().Measure(form->Font, caption);
      EXPECT_GT(extent.Width, 0);
      EXPECT_EQ(label->BoundsRect(), RectOfSize(7, 9, extent.Width, extent.Height));
      delete label;
    }
  }
}

TEST_F(ControlsTest, LabelFillsItsRectangleAndWritesItsCaptionAtItsTopLeft) {
  RedBox(RectOfSize(0, 0, 200, 60));
  TLabel* label = Make<TLabel>(RectOfSize(10, 10, 1, 1));
  label->SetCaption("Quick Sort");
  // A paint takes the form's font as it is then.
  form->Font.Color = 0x0000FF;
  ShowForm();
  const TRect bounds = label->BoundsRect();

  // What the caption should look like: the form's colour with the text at (0, 0) on it.
  TSurface expected;
  expected.Resize(bounds.Width(), bounds.Height(), ColorToRGB(form->Color));
  Fonts().Draw(expected, 0, 0, expected.Bounds(), form->Font, "Quick Sort", 0x0000FF);
  for (int32_t y = 0; y < bounds.Height(); ++y)
    for (int32_t x = 0; x < bounds.Width(); ++x)
      ASSERT_EQ(Pixel(bounds.Left + x, bounds.Top + y), expected.Pixel(x, y))
          << "at " << x << "," << y;
  EXPECT_LT(Darkest(Region(bounds)), 0x80u) << "the caption shows";
  // Only its own rectangle is painted.
  EXPECT_EQ(Pixel(bounds.Right, bounds.Top), ColorToRGB(clRed));
  EXPECT_EQ(Pixel(bounds.Left - 1, bounds.Top), ColorToRGB(clRed));
  EXPECT_EQ(Pixel(bounds.Left, bounds.Bottom), ColorToRGB(clRed));
}

// A caption that shrinks gives back the area it leaves: the form paints it as background.
TEST_F(ControlsTest, LabelWhoseCaptionShrinksLeavesOnlyTheBackgroundBehind) {
  TLabel* label = Make<TLabel>(RectOfSize(10, 10, 1, 1));
  label->SetCaption("Selection Sort, Selection Sort");
  ShowForm();
  const TRect before = label->BoundsRect();
  ASSERT_LT(Darkest(Region(before)), 0x80u) << "the long caption shows";
  label->SetCaption("W");
  form->PresentChanges();
  const TRect after = label->BoundsRect();
  ASSERT_LT(after.Width(), before.Width());
  int32_t stale = 0;
  for (int32_t y = before.Top; y < before.Bottom; ++y)
    for (int32_t x = before.Left; x < before.Right; ++x)
      if (!after.Contains({x, y}) && Pixel(x, y) != ColorToRGB(clBtnFace)) ++stale;
  EXPECT_EQ(stale, 0);
  EXPECT_LT(Darkest(Region(after)), 0x80u) << "the short caption shows";
}

// Damage is painted as one area before the next present: the background, then every control
// over it in creation order, each clipped to it; nothing else is drawn or sent.
TEST_F(ControlsTest, DamageIsPaintedClippedInCreationOrderAndPresentedOnce) {
  RedBox(RectOfSize(20, 20, 60, 40));
  TPaintBox* blue = Make<TPaintBox>(RectOfSize(50, 30, 60, 40));
  int bluePaints = 0;
  blue->OnPaint = [&](TObject*) {
    ++bluePaints;
    blue->Canvas()->Brush.Color = 0x0000FF;
    blue->Canvas()->FillRect({0, 0, blue->Width(), blue->Height()});
  };
  ShowForm();
  // Marks inside both boxes, outside the damage, that only a paint could overwrite.
  form->Surface().Fill(RectOfSize(22, 22, 1, 1), 0x00FF00);
  form->Surface().Fill(RectOfSize(100, 60, 1, 1), 0x00FF00);
  form->Surface().Dirty().Clear();
  Headless().RecordPresented(true);
  Headless().TakePresented();
  bluePaints = 0;
  form->Invalidate(RectOfSize(40, 25, 30, 20));
  form->Invalidate(RectOfSize(45, 40, 5, 5));
  EXPECT_EQ(bluePaints, 0) << "nothing is painted before the present";
  form->PresentChanges();
  Headless().RecordPresented(false);
  EXPECT_EQ(Headless().TakePresented(), std::vector<TRect>{RectOfSize(40, 25, 30, 20)});
  EXPECT_EQ(bluePaints, 1);
  EXPECT_EQ(form->Surface().Pixel(45, 26), ColorToRGB(clRed));  // red box only
  EXPECT_EQ(form->Surface().Pixel(55, 35), 0x0000FFu);          // blue over red
  EXPECT_EQ(form->Surface().Pixel(22, 22), 0x00FF00u);
  EXPECT_EQ(form->Surface().Pixel(100, 60), 0x00FF00u);
  // With nothing damaged, a present paints nothing.
  form->PresentChanges();
  EXPECT_EQ(bluePaints, 1);
}

// Damage in two places far apart, say a status line under each outer panel, paints only what
// touches it: the panel between and its bars are not painted, a control under both places
// (here a footer across the form) is painted once, clipped to both, and exactly the two
// places are presented.
TEST_F(ControlsTest, DamageFarApartPaintsOnlyTheControlsItTouchesOnceEach) {
  struct TPanel {
    TBevel* Frame;
    TPaintBox* Bars;
    int Paints;
  };
  std::vector<TPanel> panels(3);
  for (int i = 0; i < 3; ++i) {
    const TRect bounds = RectOfSize(10 + 65 * i, 10, 50, 70);
    panels[i].Frame = Make<TBevel>(bounds);
    panels[i].Bars = Make<TPaintBox>(bounds);
    TPanel& panel = panels[i];
    panel.Bars->OnPaint = [&panel](TObject*) {
      ++panel.Paints;
      panel.Bars->Canvas()->Brush.Color = clRed;
      panel.Bars->Canvas()->FillRect({2, 2, panel.Bars->Width() - 2, panel.Bars->Height() - 2});
    };
  }
  TPaintBox* footer = Make<TPaintBox>(RectOfSize(0, 90, 200, 20));
  int footerPaints = 0;
  footer->OnPaint = [&](TObject*) {
    ++footerPaints;
    footer->Canvas()->Brush.Color = 0x0000FF;
    footer->Canvas()->FillRect({0, 0, footer->Width(), footer->Height()});
  };
  ShowForm();
  // Marks that only a paint could overwrite: on the middle panel's frame and bars, and on the
  // footer between the two places.
  const TPoint marks[] = {{75, 10}, {100, 40}, {100, 100}};
  for (TPoint mark : marks)
    form->Surface().Fill(RectOfSize(mark.X, mark.Y, 1, 1), 0x00FF00);
  form->Surface().Dirty().Clear();
  for (TPanel& panel : panels)
    panel.Paints = 0;
  footerPaints = 0;
  Headless().RecordPresented(true);
  Headless().TakePresented();

  const TRect left = RectOfSize(20, 76, 10, 18);
  const TRect right = RectOfSize(160, 76, 10, 18);
  form->Invalidate(left);
  form->Invalidate(right);
  form->PresentChanges();
  Headless().RecordPresented(false);

  std::vector<TRect> presented = Headless().TakePresented();
  std::sort(presented.begin(), presented.end(),
            [](const TRect& A, const TRect& B) { return A.Left < B.Left; });
  EXPECT_EQ(presented, (std::vector<TRect>{left, right}));
  EXPECT_EQ(panels[0].Paints, 1);
  EXPECT_EQ(panels[1].Paints, 0) << "the panel between is not painted";
  EXPECT_EQ(panels[2].Paints, 1);
  EXPECT_EQ(footerPaints, 1) << "a control under both places is painted once";
  for (TPoint mark : marks)
    EXPECT_EQ(form->Surface().Pixel(mark.X, mark.Y), 0x00FF00u) << mark.X << "," << mark.Y;
  // Each place shows the background, the panel's frame and bars, and the footer over it.
  EXPECT_EQ(form->Surface().Pixel(25, 77), ColorToRGB(clRed));
  EXPECT_EQ(form->Surface().Pixel(25, 79), ColorToRGB(clBtnHighlight));  // lowered frame
  EXPECT_EQ(form->Surface().Pixel(25, 85), ColorToRGB(clBtnFace));
  EXPECT_EQ(form->Surface().Pixel(25, 92), 0x0000FFu);
  EXPECT_EQ(form->Surface().Pixel(165, 92), 0x0000FFu);
}

// ---- Button input ----

const TRect ButtonBounds = RectOfSize(40, 40, 100, 30);

class ButtonTest : public ControlsTest {
 public:
  void SetUp() override {
    ControlsTest::SetUp();
    button = Make<TButton>(ButtonBounds);
    button->SetCaption("Start Sorting");
    button->OnClick = [this](TObject* Sender) {
      EXPECT_EQ(Sender, button);
      ++clicks;
    };
  }

  TButton* button = nullptr;
  int clicks = 0;
};

TEST_F(ButtonTest, InputSequencesClickAsAPushButtonDoes) {
  const auto down = [](int32_t X, int32_t Y) { return Mouse(TKind::MouseDown, {X, Y}); };
  const auto move = [](int32_t X, int32_t Y) { return Mouse(TKind::MouseMove, {X, Y}); };
  const auto up = [](int32_t X, int32_t Y) { return Mouse(TKind::MouseUp, {X, Y}); };
  const auto press = [](TKey Pressed) { return Key(TKind::KeyDown, Pressed); };
  const auto release = [](TKey Released) { return Key(TKind::KeyUp, Released); };
  const TKey space = TKey::Space;
  const TKey enter = TKey::Enter;
  enum TState { Focused, Unfocused, Disabled };
  struct TCase {
    const char* Name;
    TState State;
    int Clicks;
    std::vector<TDisplayEvent> Events;
  };
  const TCase cases[] = {
      {"press and release inside", Focused, 1, {down(50, 50), up(60, 55)}},
      {"press and release inside, unfocused", Unfocused, 1, {down(50, 50), up(50, 50)}},
      {"release outside", Focused, 0, {down(50, 50), move(10, 10), up(10, 10)}},
      {"release just past the right edge", Focused, 0, {down(139, 50), up(140, 50)}},
      {"press outside, release inside", Focused, 0, {down(10, 10), up(50, 50)}},
      {"out and back in", Focused, 1, {down(50, 50), move(0, 0), move(45, 45), up(45, 45)}},
      {"two presses", Focused, 2, {down(50, 50), up(50, 50), down(50, 50), up(50, 50)}},
      {"space", Focused, 1, {press(space), release(space)}},
      {"space held", Focused, 1, {press(space), press(space), release(space)}},
      {"space released alone", Focused, 0, {release(space)}},
      {"enter", Focused, 1, {press(enter), release(enter)}},
      {"other keys", Focused, 0, {press(TKey::Escape), release(TKey::Escape), press(TKey::Other)}},
      {"space without focus", Unfocused, 0, {press(space), release(space)}},
      {"enter without focus", Unfocused, 0, {press(enter)}},
      {"disabled",
       Disabled,
       0,
       {down(50, 50), up(50, 50), press(space), release(space), press(enter)}},
  };
  ShowForm();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    button->SetEnabled(test.State != Disabled);
    form->SetActiveControl(test.State == Focused ? button : nullptr);
    clicks = 0;
    Send(test.Events);
    EXPECT_EQ(clicks, test.Clicks);
    EXPECT_FALSE(button->Pressed());
  }
}

TEST_F(ButtonTest, PressedFollowsTheMouseWhileItIsDown) {
  ShowForm();
  const std::vector<std::pair<TDisplayEvent, bool>> steps = {
      {Mouse(TKind::MouseMove, {50, 50}), false},  {Mouse(TKind::MouseDown, {50, 50}), true},
      {Mouse(TKind::MouseMove, {30, 50}), false},  {Mouse(TKind::MouseMove, {139, 69}), true},
      {Mouse(TKind::MouseMove, {139, 70}), false}, {Mouse(TKind::MouseUp, {139, 70}), false},
      {Mouse(TKind::MouseMove, {50, 50}), false}};
  for (const auto& [event, pressed] : steps) {
    SCOPED_TRACE(std::to_string(event.X) + "," + std::to_string(event.Y));
    Send({event});
    EXPECT_EQ(button->Pressed(), pressed);
  }
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, SpaceCountsOnlyWhileTheButtonKeepsFocusAndIsEnabled) {
  TButton* other = Make<TButton>(RectOfSize(150, 40, 40, 30));
  other->TabOrder = 1;
  ShowForm();
  ASSERT_TRUE(button->Focused());

  Send({Key(TKind::KeyDown, TKey::Space)});
  EXPECT_TRUE(button->Pressed());
  Send({Key(TKind::KeyDown, TKey::Tab), Key(TKind::KeyUp, TKey::Space)});
  EXPECT_TRUE(other->Focused());
  EXPECT_FALSE(button->Pressed());

  form->SetActiveControl(button);
  Send({Key(TKind::KeyDown, TKey::Space)});
  button->SetEnabled(false);
  button->SetEnabled(true);
  EXPECT_FALSE(button->Pressed());
  Send({Key(TKind::KeyUp, TKey::Space)});

  Send({Mouse(TKind::MouseDown, {50, 50})});
  button->SetEnabled(false);
  button->SetEnabled(true);
  Send({Mouse(TKind::MouseUp, {50, 50})});
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, ClickRunsTheHandlerOnlyWhenEnabled) {
  button->Click();
  EXPECT_EQ(clicks, 1);
  button->SetEnabled(false);
  button->Click();
  EXPECT_EQ(clicks, 1);
}

// ---- Focus ----

TEST_F(ControlsTest, FocusGoesByTabOrderSkippingDisabledButtons) {
  struct TEntry {
    int32_t TabOrder;
    bool Enabled;
  };
  // Created in this order; equal tab orders keep the order of creation.
  const TEntry entries[] = {{2, true}, {0, true}, {-1, false}, {1, true}, {1, true}};
  std::vector<TButton*> buttons;
  for (const TEntry& entry : entries) {
    TButton* button =
        Make<TButton>(RectOfSize(10 + 30 * static_cast<int32_t>(buttons.size()), 10, 25, 20));
    button->TabOrder = entry.TabOrder;
    button->SetEnabled(entry.Enabled);
    buttons.push_back(button);
  }
  Make<TLabel>(RectOfSize(10, 80, 20, 20))->SetCaption("x");
  ShowForm();
  EXPECT_EQ(form->ActiveControl(), buttons[1]);
  for (size_t next : {3, 4, 0, 1, 3}) {
    Send({Key(TKind::KeyDown, TKey::Tab)});
    EXPECT_EQ(form->ActiveControl(), buttons[next]) << "expected button " << next;
  }
}

TEST_F(ButtonTest, DisablingTheFocusedButtonGivesTheFocusToTheFormForGood) {
  TButton* later = Make<TButton>(RectOfSize(150, 40, 40, 30));
  later->TabOrder = 1;
  ShowForm();
  Send({Event(TKind::FocusIn)});
  ASSERT_TRUE(button->Focused());
  EXPECT_EQ(Pixel(ButtonBounds.Left, ButtonBounds.Top), ColorToRGB(clBlack));

  button->SetEnabled(false);
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_FALSE(button->Focused());
  button->SetEnabled(true);
  form->PresentChanges();
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_FALSE(later->Focused());
  // The default-button frame went with the focus.
  EXPECT_EQ(Pixel(ButtonBounds.Left, ButtonBounds.Top), ColorToRGB(clBtnHighlight));
  Send({Key(TKind::KeyDown, TKey::Enter), Key(TKind::KeyDown, TKey::Space),
        Key(TKind::KeyUp, TKey::Space)});
  EXPECT_EQ(clicks, 0);
}

// ---- Button looks ----

enum class TCaptionLook { Black, Pushed, Greyed };

// The button's caption as it should look with its cell's top-left corner at At in the button:
// the engine's drawing of it on the button face, pushed one pixel down and right when
// pressed, grey over a white copy one pixel down and right when disabled.
TSurface CaptionAt(const TForm& Form, const std::string& Caption, TCaptionLook Look, TPoint At) {
  TSurface surface;
  surface.Resize(ButtonBounds.Width(), ButtonBounds.Height(), ColorToRGB(clBtnFace));
  const TRect all = surface.Bounds();
  if (Look == TCaptionLook::Greyed) {
    Fonts().Draw(surface, At.X + 1, At.Y + 1, all, Form.Font, Caption, ColorToRGB(clBtnHighlight));
    Fonts().Draw(surface, At.X, At.Y, all, Form.Font, Caption, ColorToRGB(clGrayText));
    return surface;
  }
  if (Look == TCaptionLook::Pushed) ++At.X, ++At.Y;
  Fonts().Draw(surface, At.X, At.Y, all, Form.Font, Caption, ColorToRGB(clBtnText));
  return surface;
}

// Where the button has put its caption's cell in Area: each place at which the engine's own
// drawing of the caption in black, made once, matches the screen there exactly.
std::vector<TPoint> CaptionPlaces(const TSurface& Screen, const TForm& Form,
                                  const std::string& Caption, const TRect& Area) {
  const TPixel face = ColorToRGB(clBtnFace);
  const TTextExtent cell = Fonts().Measure(Form.Font, Caption);
  // Room around the cell for ink that lies outside it.
  const int32_t pad = cell.Height;
  TSurface drawn;
  drawn.Resize(cell.Width + 2 * pad, cell.Height + 2 * pad, face);
  Fonts().Draw(drawn, pad, pad, drawn.Bounds(), Form.Font, Caption, ColorToRGB(clBtnText));
  std::vector<TPoint> places;
  for (int32_t top = Area.Top - cell.Height; top < Area.Bottom; ++top)
    for (int32_t left = Area.Left - cell.Width; left < Area.Right; ++left) {
      bool same = true;
      for (int32_t y = Area.Top; same && y < Area.Bottom; ++y)
        for (int32_t x = Area.Left; same && x < Area.Right; ++x) {
          const TPoint at{x - left + pad, y - top + pad};
          const TPixel expected = drawn.Bounds().Contains(at) ? drawn.Pixel(at.X, at.Y) : face;
          same = Screen.Pixel(ButtonBounds.Left + x, ButtonBounds.Top + y) == expected;
        }
      if (same) places.push_back({left, top});
    }
  return places;
}

struct TLook {
  const char* Name;
  std::function<void(ButtonTest&)> Arrange;
  // The pixels 0, 1 and 2 in from the top-left and from the bottom-right corner.
  TColor TopLeft[3];
  TColor BottomRight[3];
  bool FocusDots;
  TCaptionLook Caption;
};

TEST_F(ButtonTest, LooksShowEnabledDisabledPressedAndFocusedStates) {
  const TLook looks[] = {
      {"normal",
       [](ButtonTest&) {},
       {clBtnHighlight, cl3DLight, clBtnFace},
       {cl3DDkShadow, clBtnShadow, clBtnFace},
       false,
       TCaptionLook::Black},
      {"disabled while focused in the active window",
       [](ButtonTest& T) {
         T.form->SetActiveControl(T.button);
         T.Send({Event(TKind::FocusIn)});
         T.button->SetEnabled(false);
       },
       {clBtnHighlight, cl3DLight, clBtnFace},
       {cl3DDkShadow, clBtnShadow, clBtnFace},
       false,
       TCaptionLook::Greyed},
      {"pressed",
       [](ButtonTest& T) {
         T.Send({Mouse(TKind::MouseDown, {50, 50})});
       },
       {clBtnShadow, clBtnFace, clBtnFace},
       {clBtnShadow, clBtnFace, clBtnFace},
       false,
       TCaptionLook::Pushed},
      {"pressed, pointer moved out",
       [](ButtonTest& T) {
         T.Send({Mouse(TKind::MouseDown, {50, 50}), Mouse(TKind::MouseMove, {0, 0})});
       },
       {clBtnHighlight, cl3DLight, clBtnFace},
       {cl3DDkShadow, clBtnShadow, clBtnFace},
       false,
       TCaptionLook::Black},
      {"focused in an inactive window",
       [](ButtonTest& T) { T.form->SetActiveControl(T.button); },
       {clBtnHighlight, cl3DLight, clBtnFace},
       {cl3DDkShadow, clBtnShadow, clBtnFace},
       false,
       TCaptionLook::Black},
      {"focused",
       [](ButtonTest& T) {
         T.form->SetActiveControl(T.button);
         T.Send({Event(TKind::FocusIn)});
       },
       {clBlack, clBtnHighlight, cl3DLight},
       {clBlack, cl3DDkShadow, clBtnShadow},
       true,
       TCaptionLook::Black},
      {"focused and pressed",
       [](ButtonTest& T) {
         T.form->SetActiveControl(T.button);
         T.Send({Event(TKind::FocusIn), Key(TKind::KeyDown, TKey::Space)});
       },
       {clBlack, clBtnShadow, clBtnFace},
       {clBlack, clBtnShadow, clBtnFace},
       true,
       TCaptionLook::Pushed},
  };
  // Inside the focus dots, which lie 4 pixels in, even for a caption pushed by one pixel.
  const TRect caption{6, 6, ButtonBounds.Width() - 6, ButtonBounds.Height() - 6};
  ShowForm();
  // Where the normal look has its caption, measured on the screen: the caption has ink there,
  // so that a wrong colour or place shows, and its cell is centred on the button, any odd
  // pixel left over going to the right and the bottom.
  TPoint at;
  {
    form->SetActiveControl(nullptr);
    Send({Event(TKind::FocusOut)});
    form->PresentChanges();
    std::vector<TPixel> ink;
    for (int32_t y = caption.Top; y < caption.Bottom; ++y)
      for (int32_t x = caption.Left; x < caption.Right; ++x)
        ink.push_back(Pixel(ButtonBounds.Left + x, ButtonBounds.Top + y));
    ASSERT_LT(Darkest(ink), 0x30u);
    const std::vector<TPoint> places =
        CaptionPlaces(Headless().Screen(), *form, button->Caption(), caption);
    ASSERT_EQ(places.size(), 1u) << "the caption is not the engine's drawing of it, once";
    at = places[0];
    const TTextExtent cell = Fonts().Measure(form->Font, button->Caption());
    const int32_t right = ButtonBounds.Width() - (at.X + cell.Width);
    const int32_t bottom = ButtonBounds.Height() - (at.Y + cell.Height);
    EXPECT_TRUE(right == at.X || right == at.X + 1) << at.X << " left, " << right << " right";
    EXPECT_TRUE(bottom == at.Y || bottom == at.Y + 1) << at.Y << " above, " << bottom << " below";
  }
  for (const TLook& look : looks) {
    SCOPED_TRACE(look.Name);
    form->SetActiveControl(nullptr);
    Send({Event(TKind::FocusOut)});
    look.Arrange(*this);
    form->PresentChanges();
    for (int32_t in = 0; in < 3; ++in) {
      EXPECT_EQ(Pixel(ButtonBounds.Left + in, ButtonBounds.Top + in), ColorToRGB(look.TopLeft[in]))
          << in;
      EXPECT_EQ(Pixel(ButtonBounds.Right - 1 - in, ButtonBounds.Bottom - 1 - in),
                ColorToRGB(look.BottomRight[in]))
          << in;
    }
    // The focus dots run along row 4, above the caption, every other pixel.
    const int32_t row = ButtonBounds.Top + 4;
    for (int32_t x = ButtonBounds.Left + 4; x < ButtonBounds.Right - 4; ++x) {
      const bool dot = look.FocusDots && (x - ButtonBounds.Left) % 2 == 0;
      ASSERT_EQ(Pixel(x, row), ColorToRGB(dot ? clBtnText : clBtnFace)) << x;
    }
    const TSurface expected = CaptionAt(*form, button->Caption(), look.Caption, at);
    for (int32_t y = caption.Top; y < caption.Bottom; ++y)
      for (int32_t x = caption.Left; x < caption.Right; ++x)
        ASSERT_EQ(Pixel(ButtonBounds.Left + x, ButtonBounds.Top + y), expected.Pixel(x, y))
            << "caption at " << x << "," << y;

    Send({Mouse(TKind::MouseUp, {0, 0}), Key(TKind::KeyUp, TKey::Space)});
    button->SetEnabled(true);
  }
}

}  // namespace
}  // namespace korvenel
