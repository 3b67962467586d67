#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Region.h"
#include "platform/graphics/Surface.h"
#include "platform/graphics/Types.h"

namespace korvenel {

// The pen: one pixel wide, solid, copy mode. Only its colour can change.
struct TPen {
  TColor Color = clBlack;
};

struct TBrush {
  TColor Color = clWhite;
};

struct TFont : TFontSpec {
  TColor Color = clWindowText;
  friend bool operator==(const TFont&, const TFont&) = default;
};

// Draws on a surface through an origin and a clip: one rectangle, or a few for a paint of
// damage in several places. Every primitive translates its coordinates by the origin, clips to
// the clip, writes pixels and marks what it changed, so the same drawing serves a paint and an
// update made at any other time.
class TCanvas {
 public:
  TPen Pen;
  TBrush Brush;
  TFont Font;

  // Binds the canvas to Surface; Origin and Clip are in the surface's coordinates. Text goes
  // through Fonts: a canvas without an engine writes and measures no text.
  void Bind(TSurface* Surface, TPoint Origin, const TRect& Clip, TFontEngine* Fonts = nullptr);
  TSurface* Surface() const { return FSurface; }
  TPoint Origin() const { return FOrigin; }
  // Narrows the clip to the part of it inside Areas (surface coordinates) until the next
  // Bind. Its rectangles stay apart, so that each pixel is drawn once: text blends its glyph
  // edges with what is there, and twice would darken them.
  void ClipTo(const TRegion& Areas);

  // Lines between consecutive points in the pen's colour; the last point is not drawn.
  void Polyline(std::span<const TPoint> Points);
  void Polyline(std::initializer_list<TPoint> Points) {
    Polyline(std::span<const TPoint>(Points.begin(), Points.size()));
  }
  // Fills Area with the brush's colour.
  void FillRect(const TRect& Area);
  void SetPixel(int32_t X, int32_t Y, TColor Color);
  // Writes Text with its cell's top-left corner at (X, Y) in the font and its colour.
  void TextOut(int32_t X, int32_t Y, std::string_view Text);
  TTextExtent TextExtent(std::string_view Text) const;

 private:
  // Whether P, in surface coordinates, is inside the clip and the surface's current size.
  bool Drawable(TPoint P) const;
  void Line(TPoint From, TPoint To, const TRect& Clip, TPixel Color);
  void HorizontalSpan(int32_t X0, int32_t X1, int32_t Y, const TRect& Clip, TPixel Color);

  TSurface* FSurface = nullptr;
  TFontEngine* FFonts = nullptr;
  TPoint FOrigin;
  TRegion FClip;
};

}  // namespace korvenel
