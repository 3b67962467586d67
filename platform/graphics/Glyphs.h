#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Utf8.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/Surface.h"
#include "platform/graphics/Types.h"

namespace korvenel {

// What the font engines that draw text as coverage (FreeType's, the browser's) share: the
// glyph as drawn, how it is blended into a surface, and how a string of them is measured and
// drawn on one baseline (TGlyphFontEngine). Each engine only makes the glyphs.

// One glyph as drawn: its advance and its anti-aliased coverage, 0 to 255 a pixel.
struct TGlyph {
  int32_t Advance = 0;
  int32_t Left = 0;  // from the pen position to the coverage's left column
  int32_t Top = 0;   // from the baseline up to its top row
  int32_t Width = 0;
  int32_t Rows = 0;
  std::vector<uint8_t> Coverage;  // Width by Rows, row by row
};

// The built-in face's glyph of Code at Scale (BuiltinFace.h), for an engine without a font.
TGlyph BuiltinCoverageGlyph(char32_t Code, int32_t Scale);

// Blends Glyph in Color, its top-left at (Left, Top), inside Area; returns the part of Area
// that it covered.
TRect BlendGlyph(TSurface& Surface, const TRect& Area, int32_t Left, int32_t Top,
                 const TGlyph& Glyph, TPixel Color);

// An engine whose fonts are sized once and make their glyphs on demand. FontFor gives the
// font a TFontSpec asks for, with Cell() (const TCell&) and Glyph(char32_t) (const TGlyph&);
// measuring and drawing a string of its glyphs on one baseline is the same for every such
// engine. Bold and italic choose the font; underline and strike-out are not drawn.
template <typename TSizedFont>
class TGlyphFontEngine : public TFontEngine {
 public:
  // The width is the sum of the advances, the height the cell's. Pairs are not kerned.
  TTextExtent Measure(const TFontSpec& Font, std::string_view Text) final {
    TSizedFont& font = FontFor(Font);
    TTextExtent extent{0, font.Cell().Height()};
    ForEachCodePoint(Text, [&](char32_t Code) { extent.Width += font.Glyph(Code).Advance; });
    return extent;
  }

  void Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip, const TFontSpec& Font,
            std::string_view Text, TPixel Color) final {
    TSizedFont& font = FontFor(Font);
    const TRect area = Clip.Intersect(Surface.Bounds());
    if (area.IsEmpty()) return;
    const int32_t baseline = Y + font.Cell().Ascent;
    int32_t pen = X;
    TRect changed;
    ForEachCodePoint(Text, [&](char32_t Code) {
      const TGlyph& glyph = font.Glyph(Code);
      changed = changed.Union(BlendGlyph(Surface, area, pen + glyph.Left, baseline - glyph.Top,
                                         glyph, Color & 0xFFFFFF));
      pen += glyph.Advance;
    });
    Surface.MarkDirty(changed);
  }

 protected:
  virtual TSizedFont& FontFor(const TFontSpec& Font) = 0;
};

}  // namespace korvenel
