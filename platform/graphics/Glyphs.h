#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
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

// Blends Glyph in Color, its top-left at (Left, Top), inside Area; returns the part of Area
// that it covered.
TRect BlendGlyph(TSurface& Surface, const TRect& Area, int32_t Left, int32_t Top,
                 const TGlyph& Glyph, TPixel Color);

// A font at one size as these engines keep it: its cell and the glyphs made so far, each made
// once by the derived font (MakeGlyph). A font the engine cannot draw makes the built-in
// face's glyphs (BuiltinGlyph), its capitals as tall as Arial's at this size, in the cell of
// the metrics, so that a layout fits as it would with the font.
class TSizedGlyphFont {
 public:
  TSizedGlyphFont(const TFaceMetrics& Metrics, int32_t Em);
  virtual ~TSizedGlyphFont() = default;
  TSizedGlyphFont(const TSizedGlyphFont&) = delete;
  TSizedGlyphFont& operator=(const TSizedGlyphFont&) = delete;

  const TCell& Cell() const { return FCell; }
  const TGlyph& Glyph(char32_t Code);

 protected:
  virtual TGlyph MakeGlyph(char32_t Code) = 0;
  TGlyph BuiltinGlyph(char32_t Code) const;

 private:
  int32_t FBuiltinScale;
  TCell FCell;
  std::unordered_map<char32_t, TGlyph> FGlyphs;
};

// An engine whose fonts are TSizedGlyphFonts: measuring and drawing a string of their glyphs
// on one baseline is the same for every such engine, which only finds the font a TFontSpec
// asks for (FontFor). Bold and italic choose the font; underline and strike-out are not
// drawn.
class TGlyphFontEngine : public TFontEngine {
 public:
  // The width is the sum of the advances, the height the cell's. Pairs are not kerned.
  TTextExtent Measure(const TFontSpec& Font, std::string_view Text) final;
  void Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip, const TFontSpec& Font,
            std::string_view Text, TPixel Color) final;

 protected:
  virtual TSizedGlyphFont& FontFor(const TFontSpec& Font) = 0;
};

}  // namespace korvenel
