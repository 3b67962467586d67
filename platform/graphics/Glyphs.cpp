#include "platform/graphics/Glyphs.h"

#include <utility>

#include "platform/graphics/BuiltinFace.h"
#include "platform/graphics/Colors.h"

namespace korvenel {

TGlyph BuiltinCoverageGlyph(char32_t Code, int32_t Scale) {
  TBitmapGlyph builtin = BuiltinGlyph(Code, Scale);
  TGlyph glyph;
  glyph.Advance = builtin.Advance;
  glyph.Top = builtin.Top;
  glyph.Width = builtin.Width;
  glyph.Rows = builtin.Rows;
  glyph.Coverage = std::move(builtin.Coverage);
  return glyph;
}

TRect BlendGlyph(TSurface& Surface, const TRect& Area, int32_t Left, int32_t Top,
                 const TGlyph& Glyph, TPixel Color) {
  const TRect box = RectOfSize(Left, Top, Glyph.Width, Glyph.Rows).Intersect(Area);
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    const uint8_t* coverage = Glyph.Coverage.data() + static_cast<size_t>(y - Top) * Glyph.Width;
    TPixel* row = Surface.Row(y);
    for (int32_t x = box.Left; x < box.Right; ++x) {
      const uint8_t alpha = coverage[x - Left];
      if (alpha != 0) row[x] = Blend(row[x], Color, alpha);
    }
  }
  return box;
}

}  // namespace korvenel
