/*
 * Caches glyphs for a font at one size and composes strings from them. Measure and Draw both take
 * a font from FontFor and advance by the same cached glyphs, so a measured width matches the pen's
 * travel. Draw places each glyph from a shared baseline, and BlendGlyph mixes its coverage into
 * the surface and reports the area to mark as changed.
 */
#include "platform/graphics/Glyphs.h"

#include <utility>

#include "platform/graphics/BuiltinFace.h"
#include "platform/graphics/Colors.h"

namespace korvenel {

// The scale uses Arial's proportions whatever Metrics holds: em 11 asks for capitals of 8 pixels.
TSizedGlyphFont::TSizedGlyphFont(const TFaceMetrics& Metrics, int32_t Em)
    : FBuiltinScale(BuiltinScaleFor(RoundPixels(ArialCapHeight, TFaceMetrics{}.UnitsPerEm, Em))),
      FCell(CellAt(Metrics, Em)) {}

// The reference outlives later insertions, since unordered_map does not move its elements when it
// grows.
const TGlyph& TSizedGlyphFont::Glyph(char32_t Code) {
  auto it = FGlyphs.find(Code);
  if (it == FGlyphs.end()) it = FGlyphs.emplace(Code, MakeGlyph(Code)).first;
  return it->second;
}

TGlyph TSizedGlyphFont::BuiltinGlyph(char32_t Code) const {
  TBitmapGlyph builtin = korvenel::BuiltinGlyph(Code, FBuiltinScale);
  TGlyph glyph;
  glyph.Advance = builtin.Advance;
  glyph.Top = builtin.Top;
  glyph.Width = builtin.Width;
  glyph.Rows = builtin.Rows;
  glyph.Coverage = std::move(builtin.Coverage);
  return glyph;
}

// Area must lie within the surface, because rows are written unchecked.
TRect BlendGlyph(TSurface& Surface, const TRect& Area, int32_t Left, int32_t Top,
                 const TGlyph& Glyph, TPixel Color) {
  const TRect box = RectOfSize(Left, Top, Glyph.Width, Glyph.Rows).Intersect(Area);
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    // Offsets count from the unclipped Top and Left: with Top at -2 and Area starting at 0,
    // reading begins at coverage row 2.
    const uint8_t* coverage = Glyph.Coverage.data() + static_cast<size_t>(y - Top) * Glyph.Width;
    TPixel* row = Surface.Row(y);
    for (int32_t x = box.Left; x < box.Right; ++x) {
      const uint8_t alpha = coverage[x - Left];
      if (alpha != 0) row[x] = Blend(row[x], Color, alpha);
    }
  }
  return box;
}

TTextExtent TGlyphFontEngine::Measure(const TFontSpec& Font, std::string_view Text) {
  TSizedGlyphFont& font = FontFor(Font);
  TTextExtent extent{0, font.Cell().Height()};
  ForEachCodePoint(Text, [&](char32_t Code) { extent.Width += font.Glyph(Code).Advance; });
  return extent;
}

void TGlyphFontEngine::Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip,
                            const TFontSpec& Font, std::string_view Text, TPixel Color) {
  TSizedGlyphFont& font = FontFor(Font);
  const TRect area = Clip.Intersect(Surface.Bounds());
  if (area.IsEmpty()) return;
  // With Y at 5 and an ascent of 10 the baseline is 15, so a glyph whose Top is 8 starts at row 7.
  const int32_t baseline = Y + font.Cell().Ascent;
  int32_t pen = X;
  TRect changed;
  ForEachCodePoint(Text, [&](char32_t Code) {
    const TGlyph& glyph = font.Glyph(Code);
    changed = changed.Union(
        BlendGlyph(Surface, area, pen + glyph.Left, baseline - glyph.Top, glyph, Color & 0xFFFFFF));
    // The pen moves even when the glyph was clipped away, keeping later ones in place.
    pen += glyph.Advance;
  });
  Surface.Dirty().Add(changed);
}

}  // namespace korvenel
