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
// drawn on one baseline. Each engine only makes the glyphs.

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

// Text in the glyphs GlyphOf gives (a callable from char32_t to const TGlyph&), in a font
// whose cell is Cell: its width is the sum of the advances, its height the cell's. Pairs are
// not kerned.
template <typename TGlyphOf>
TTextExtent MeasureGlyphs(const TCell& Cell, std::string_view Text, TGlyphOf&& GlyphOf) {
  TTextExtent extent{0, Cell.Height()};
  ForEachCodePoint(Text, [&](char32_t Code) { extent.Width += GlyphOf(Code).Advance; });
  return extent;
}

// Draws Text with its cell's top-left at (X, Y), inside Clip, and marks what it covered dirty.
template <typename TGlyphOf>
void DrawGlyphs(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip, const TCell& Cell,
                std::string_view Text, TPixel Color, TGlyphOf&& GlyphOf) {
  const TRect area = Clip.Intersect(Surface.Bounds());
  if (area.IsEmpty()) return;
  const int32_t baseline = Y + Cell.Ascent;
  int32_t pen = X;
  TRect changed;
  ForEachCodePoint(Text, [&](char32_t Code) {
    const TGlyph& glyph = GlyphOf(Code);
    changed = changed.Union(
        BlendGlyph(Surface, area, pen + glyph.Left, baseline - glyph.Top, glyph, Color & 0xFFFFFF));
    pen += glyph.Advance;
  });
  Surface.MarkDirty(changed);
}

}  // namespace korvenel
