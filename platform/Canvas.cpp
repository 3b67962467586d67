/*
 * Draws lines, rectangles, pixels and text into a borrowed surface, taking coordinates relative to
 * an origin. Bind sets the surface, origin and clip that later calls use; with a null surface they
 * draw nothing. Each shape is shifted by the origin and clipped in surface coordinates, and the
 * code that writes pixels itself also marks the changed area dirty.
 */
#include "platform/Canvas.h"

#include <cstdlib>

namespace korvenel {

void TCanvas::Bind(TSurface* Surface, TPoint Origin, const TRect& Clip) {
  FSurface = Surface;
  FOrigin = Origin;
  FClip = Clip;
}

void TCanvas::Polyline(std::span<const TPoint> Points) {
  if (!FSurface) return;
  const TPixel Color = ColorToRGB(Pen.Color);
  const TRect clip = DrawableArea();
  // Each segment leaves out its end, which the next one draws as its start, so joints are drawn
  // once; the last point stays undrawn unless another segment crosses it.
  for (size_t I = 1; I < Points.size(); ++I) {
    const TPoint From{Points[I - 1].X + FOrigin.X, Points[I - 1].Y + FOrigin.Y};
    const TPoint To{Points[I].X + FOrigin.X, Points[I].Y + FOrigin.Y};
    Line(From, To, clip, Color);
  }
}

// Writes [X0, X1) of row Y, clipped.
void TCanvas::HorizontalSpan(int32_t X0, int32_t X1, int32_t Y, const TRect& Clip, TPixel Color) {
  if (Y < Clip.Top || Y >= Clip.Bottom) return;
  X0 = std::max(X0, Clip.Left);
  X1 = std::min(X1, Clip.Right);
  if (X0 >= X1) return;
  TPixel* Row = FSurface->Row(Y);
  std::fill(Row + X0, Row + X1, Color);
  FSurface->MarkDirty({X0, Y, X1, Y + 1});
}

// Bresenham's line from From towards To, To itself left out.
void TCanvas::Line(TPoint From, TPoint To, const TRect& Clip, TPixel Color) {
  if (From.Y == To.Y) {
    if (From.X < To.X) HorizontalSpan(From.X, To.X, From.Y, Clip, Color);
    // Leftwards the span moves one pixel right to keep From and drop To: from 5 to 2 it fills [3,
    // 6), that is 3, 4 and 5.
    if (From.X > To.X) HorizontalSpan(To.X + 1, From.X + 1, From.Y, Clip, Color);
    return;
  }
  const int32_t DX = std::abs(To.X - From.X);
  const int32_t DY = -std::abs(To.Y - From.Y);
  const int32_t SX = From.X < To.X ? 1 : -1;
  const int32_t SY = From.Y < To.Y ? 1 : -1;
  int32_t Error = DX + DY;
  TRect Changed;
  // From (0,0) to (3,1), Error starts at 3 - 1 = 2 and the loop draws (0,0), (1,0) and (2,1), then
  // stops on reaching To. Clipped points are still stepped through, so the visible part keeps its
  // slope.
  for (TPoint P = From; P != To;) {
    if (Clip.Contains(P)) {
      FSurface->Row(P.Y)[P.X] = Color;
      Changed = Changed.Union({P.X, P.Y, P.X + 1, P.Y + 1});
    }
    const int32_t Twice = 2 * Error;
    if (Twice >= DY) {
      Error += DY;
      P.X += SX;
    }
    if (Twice <= DX) {
      Error += DX;
      P.Y += SY;
    }
  }
  FSurface->MarkDirty(Changed);
}

void TCanvas::FillRect(const TRect& Area) {
  if (!FSurface) return;
  FSurface->Fill(Area.Offset(FOrigin.X, FOrigin.Y).Intersect(FClip), ColorToRGB(Brush.Color));
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor Color) {
  if (!FSurface) return;
  const TPoint P{X + FOrigin.X, Y + FOrigin.Y};
  if (!DrawableArea().Contains(P)) return;
  FSurface->Row(P.Y)[P.X] = ColorToRGB(Color);
  FSurface->MarkDirty({P.X, P.Y, P.X + 1, P.Y + 1});
}

void TCanvas::TextOut(int32_t X, int32_t Y, std::string_view Text) {
  if (!FSurface) return;
  Fonts().Draw(*FSurface, X + FOrigin.X, Y + FOrigin.Y, DrawableArea(), Font, Text,
               ColorToRGB(Font.Color));
}

TTextExtent TCanvas::TextExtent(std::string_view Text) const { return Fonts().Measure(Font, Text); }

}  // namespace korvenel
