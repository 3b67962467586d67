#include "platform/forms/Button.h"

#include <utility>

namespace korvenel {

namespace {

TRect Inset(const TRect& Area, int32_t By) {
  return {Area.Left + By, Area.Top + By, Area.Right - By, Area.Bottom - By};
}

// Draws the one-pixel edge of area: the top row and left column in light, then the bottom
// row and right column in dark, which therefore also take the top-right and bottom-left
// corners.
void Edge(TCanvas& Canvas, const TRect& Area, TColor Light, TColor Dark) {
  const int32_t right = Area.Right - 1;
  const int32_t bottom = Area.Bottom - 1;
  Canvas.Pen.Color = Light;
  Canvas.Polyline({{Area.Left, bottom}, {Area.Left, Area.Top}, {right, Area.Top}});
  Canvas.Pen.Color = Dark;
  Canvas.Polyline({{right, Area.Top}, {right, bottom}, {Area.Left - 1, bottom}});
}

// Marks every other pixel of the edge of area, the pattern anchored to the canvas origin so
// that the dots of the four sides line up at the corners.
void DottedEdge(TCanvas& Canvas, const TRect& Area, TColor Color) {
  for (int32_t y = Area.Top; y < Area.Bottom; ++y)
    for (int32_t x = Area.Left; x < Area.Right; ++x) {
      const bool edge =
          y == Area.Top || y == Area.Bottom - 1 || x == Area.Left || x == Area.Right - 1;
      if (edge && (x + y) % 2 == 0) Canvas.SetPixel(x, y, Color);
    }
}

}  // namespace

void TButton::SetCaption(std::string Caption) {
  const bool renamed = Caption != FCaption;
  FCaption = std::move(Caption);
  Invalidate();
  if (renamed) NotifyAccessible(TAccessibleChange::Name);
}

void TButton::Click() {
  if (Enabled() && OnClick) OnClick(this);
}

bool TButton::Pressed() const {
  return (FMouseDown && FMouseInside) || FSpaceDown;
}

void TButton::Paint() {
  TCanvas& canvas = *Canvas();
  const TRect whole{0, 0, Width(), Height()};
  canvas.Brush.Color = clBtnFace;
  canvas.FillRect(whole);
  // The focused button of the active window is the default one: a black frame around it
  // and a dotted rectangle inside, where the system shows focus cues. A disabled button never has
  // the focus.
  const bool marked = Focused() && Parent()->Active();
  TRect border = whole;
  if (marked) {
    Edge(canvas, border, clBlack, clBlack);
    border = Inset(border, 1);
  }
  if (Pressed()) {
    Edge(canvas, border, clBtnShadow, clBtnShadow);
  } else {
    Edge(canvas, border, clBtnHighlight, cl3DDkShadow);
    Edge(canvas, Inset(border, 1), cl3DLight, clBtnShadow);
  }
  PaintCaption(canvas);
  if (marked && Parent()->FocusCuesShown()) DottedEdge(canvas, Inset(whole, 4), clBtnText);
}

void TButton::PaintCaption(TCanvas& Canvas) {
  Canvas.Font = Parent()->ControlFont();
  const TTextExtent extent = Canvas.TextExtent(FCaption);
  int32_t x = (Width() - extent.Width) / 2;
  int32_t y = (Height() - extent.Height) / 2;
  if (!Enabled()) {
    // Greyed text over a light copy one pixel down and right: it looks engraved.
    Canvas.Font.Color = clBtnHighlight;
    Canvas.TextOut(x + 1, y + 1, FCaption);
    Canvas.Font.Color = clGrayText;
    Canvas.TextOut(x, y, FCaption);
    return;
  }
  if (Pressed()) {
    ++x;
    ++y;
  }
  Canvas.Font.Color = clBtnText;
  Canvas.TextOut(x, y, FCaption);
}

bool TButton::Inside(TPoint Point) const {
  return Point.X >= 0 && Point.Y >= 0 && Point.X < Width() && Point.Y < Height();
}

// Repaints when the pushed-in look changed.
void TButton::SetPressState(bool MouseDown, bool MouseInside, bool SpaceDown) {
  const bool was = Pressed();
  FMouseDown = MouseDown;
  FMouseInside = MouseInside;
  FSpaceDown = SpaceDown;
  if (Pressed() != was) Invalidate();
}

void TButton::MouseDown(TPoint Point) {
  if (!Enabled()) return;
  SetPressState(true, Inside(Point), FSpaceDown);
}

void TButton::MouseMove(TPoint Point) {
  if (!Enabled() || !FMouseDown) return;
  SetPressState(true, Inside(Point), FSpaceDown);
}

void TButton::MouseUp(TPoint Point) {
  if (!Enabled() || !FMouseDown) return;
  SetPressState(false, false, FSpaceDown);
  if (Inside(Point)) Click();
}

void TButton::KeyDown(TKey Key) {
  if (!Enabled()) return;
  if (Key == TKey::Space) SetPressState(FMouseDown, FMouseInside, true);
  if (Key == TKey::Enter) Click();
}

void TButton::KeyUp(TKey Key) {
  if (!Enabled() || Key != TKey::Space || !FSpaceDown) return;
  SetPressState(FMouseDown, FMouseInside, false);
  Click();
}

void TButton::FocusChanged() {
  // A Space held down counts only while the button keeps the focus.
  if (!Focused()) FSpaceDown = false;
  Invalidate();
}

void TButton::EnabledChanged() {
  FMouseDown = false;
  FMouseInside = false;
  FSpaceDown = false;
}

}  // namespace korvenel
