/*
 * Turns drawing calls in a caller's own coordinates into pixels of a bound surface. Bind comes
 * first: until it supplies a surface, the drawing calls return without effect. Lines, fills and
 * text then run once for each clip rectangle. Lines are also cut to the surface's bounds, which
 * lets their inner loops write to rows without further checks.
 */
#include "platform/graphics/Canvas.h"

#include <cstdlib>

namespace korvenel {

// Clearing first drops whatever ClipTo narrowed under the previous binding.
void TCanvas::Bind(TSurface* Surface, TPoint Origin, const TRect& Clip, TFontEngine* Fonts) {
  FSurface = Surface;
  FFonts = Fonts;
  FOrigin = Origin;
  FClip.Clear();
  FClip.Add(Clip);
}

void TCanvas::ClipTo(const TRegion& Areas) {
  FClip.Intersect(Areas);
}

// Dereferences FSurface, so a caller tests it for null first, as SetPixel does.
bool TCanvas::Drawable(TPoint P) const {
  return FSurface->Bounds().Contains(P) && FClip.Contains(P);
}

void TCanvas::Polyline(std::span<const TPoint> Points) {
  if (!FSurface) return;
  const TPixel color = ColorToRGB(Pen.Color);
  for (const TRect& area : FClip.Rects()) {
    const TRect clip = area.Intersect(FSurface->Bounds());
    for (size_t i = 1; i < Points.size(); ++i) {
      const TPoint from{Points[i - 1].X + FOrigin.X, Points[i - 1].Y + FOrigin.Y};
      const TPoint to{Points[i].X + FOrigin.X, Points[i].Y + FOrigin.Y};
      Line(from, to, clip, color);
    }
  }
}

// Writes [X0, X1) of row Y, clipped.
void TCanvas::HorizontalSpan(int32_t X0, int32_t X1, int32_t Y, const TRect& Clip, TPixel Color) {
  if (Y < Clip.Top || Y >= Clip.Bottom) return;
  X0 = std::max(X0, Clip.Left);
  X1 = std::min(X1, Clip.Right);
  if (X0 >= X1) return;
  TPixel* row = FSurface->Row(Y);
  std::fill(row + X0, row + X1, Color);
  FSurface->Dirty().Add({X0, Y, X1, Y + 1});
}

// Bresenham's line from one point towards the other, the end point itself left out.
void TCanvas::Line(TPoint From, TPoint To, const TRect& Clip, TPixel Color) {
  if (From.Y == To.Y) {
    if (From.X < To.X) HorizontalSpan(From.X, To.X, From.Y, Clip, Color);
    // Both ends shift by one to keep the start and drop the end: from 5 to 2 fills [3, 6).
    if (From.X > To.X) HorizontalSpan(To.X + 1, From.X + 1, From.Y, Clip, Color);
    return;
  }
  const int32_t dx = std::abs(To.X - From.X);
  const int32_t dy = -std::abs(To.Y - From.Y);
  const int32_t sx = From.X < To.X ? 1 : -1;
  const int32_t sy = From.Y < To.Y ? 1 : -1;
  int32_t error = dx + dy;
  TRect changed;
  // From (0, 0) to (5, 2), error starts at 3 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1) and
  // (4, 2).
  for (TPoint p = From; p != To;) {
    if (Clip.Contains(p)) {
      FSurface->Row(p.Y)[p.X] = Color;
      changed = changed.Union({p.X, p.Y, p.X + 1, p.Y + 1});
    }
    // Both tests need the error from before either step; a diagonal move passes both.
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
  FSurface->Dirty().Add(changed);
}

void TCanvas::FillRect(const TRect& Area) {
  if (!FSurface) return;
  const TRect area = Area.Offset(FOrigin.X, FOrigin.Y);
  for (const TRect& clip : FClip.Rects())
    FSurface->Fill(area.Intersect(clip), ColorToRGB(Brush.Color));
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor Color) {
  if (!FSurface) return;
  const TPoint p{X + FOrigin.X, Y + FOrigin.Y};
  if (!Drawable(p)) return;
  FSurface->Row(p.Y)[p.X] = ColorToRGB(Color);
  FSurface->Dirty().Add({p.X, p.Y, p.X + 1, p.Y + 1});
}

void TCanvas::TextOut(int32_t X, int32_t Y, std::string_view Text) {
  if (!FSurface || !FFonts) return;
  // The whole text is drawn again for each rectangle, with only the clip differing.
  for (const TRect& clip : FClip.Rects())
    FFonts->Draw(*FSurface, X + FOrigin.X, Y + FOrigin.Y, clip.Intersect(FSurface->Bounds()), Font,
                 Text, ColorToRGB(Font.Color));
}

TTextExtent TCanvas::TextExtent(std::string_view Text) const {
  return FFonts ? FFonts->Measure(Font, Text) : TTextExtent{};
}

}  // namespace korvenel
