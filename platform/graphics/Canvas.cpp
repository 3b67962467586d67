#include "platform/graphics/Canvas.h"

#include <cstdlib>

namespace korvenel {

void TCanvas::Bind(TSurface* Surface, TPoint Origin, const TRect& Clip, TFontEngine* Fonts) {
  FSurface = Surface;
  FFonts = Fonts;
  FOrigin = Origin;
  FClip = Clip;
}

void TCanvas::Polyline(std::span<const TPoint> Points) {
  if (!FSurface) return;
  const TPixel color = ColorToRGB(Pen.Color);
  const TRect clip = DrawableArea();
  for (size_t I = 1; I < Points.size(); ++I) {
    const TPoint from{Points[I - 1].X + FOrigin.X, Points[I - 1].Y + FOrigin.Y};
    const TPoint to{Points[I].X + FOrigin.X, Points[I].Y + FOrigin.Y};
    Line(from, to, clip, color);
  }
}

// Writes [X0, X1) of row Y, clipped.
void TCanvas::HorizontalSpan(int32_t X0, int32_t X1, int32_t Y, const TRect& Clip, TPixel color) {
  if (Y < Clip.Top || Y >= Clip.Bottom) return;
  X0 = std::max(X0, Clip.Left);
  X1 = std::min(X1, Clip.Right);
  if (X0 >= X1) return;
  TPixel* row = FSurface->Row(Y);
  std::fill(row + X0, row + X1, color);
  FSurface->MarkDirty({X0, Y, X1, Y + 1});
}

// Bresenham's line from one point towards the other, the end point itself left out.
void TCanvas::Line(TPoint from, TPoint to, const TRect& Clip, TPixel color) {
  if (from.Y == to.Y) {
    if (from.X < to.X) HorizontalSpan(from.X, to.X, from.Y, Clip, color);
    if (from.X > to.X) HorizontalSpan(to.X + 1, from.X + 1, from.Y, Clip, color);
    return;
  }
  const int32_t dx = std::abs(to.X - from.X);
  const int32_t dy = -std::abs(to.Y - from.Y);
  const int32_t sx = from.X < to.X ? 1 : -1;
  const int32_t sy = from.Y < to.Y ? 1 : -1;
  int32_t error = dx + dy;
  TRect changed;
  for (TPoint p = from; p != to;) {
    if (Clip.Contains(p)) {
      FSurface->Row(p.Y)[p.X] = color;
      changed = changed.Union({p.X, p.Y, p.X + 1, p.Y + 1});
    }
    const int32_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      p.X += sx;
    }
    if (twice <= dx) {
      error += dx;
      p.Y += sy;
    }
  }
  FSurface->MarkDirty(changed);
}

void TCanvas::FillRect(const TRect& Area) {
  if (!FSurface) return;
  FSurface->Fill(Area.Offset(FOrigin.X, FOrigin.Y).Intersect(FClip), ColorToRGB(Brush.Color));
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor Color) {
  if (!FSurface) return;
  const TPoint p{X + FOrigin.X, Y + FOrigin.Y};
  if (!DrawableArea().Contains(p)) return;
  FSurface->Row(p.Y)[p.X] = ColorToRGB(Color);
  FSurface->MarkDirty({p.X, p.Y, p.X + 1, p.Y + 1});
}

void TCanvas::TextOut(int32_t X, int32_t Y, std::string_view Text) {
  if (!FSurface || !FFonts) return;
  FFonts->Draw(*FSurface, X + FOrigin.X, Y + FOrigin.Y, DrawableArea(), Font, Text,
               ColorToRGB(Font.Color));
}

TTextExtent TCanvas::TextExtent(std::string_view Text) const {
  return FFonts ? FFonts->Measure(Font, Text) : TTextExtent{};
}

}  // namespace korvenel
