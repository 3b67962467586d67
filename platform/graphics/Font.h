#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Surface.h"
#include "platform/graphics/Types.h"

namespace korvenel {

enum TFontStyle : uint32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// What a font is asked to be. A negative Height is the character height in pixels (the em
// size); a positive one is the cell height (ascent plus descent).
struct TFontSpec {
  std::string Name = "MS Sans Serif";
  int32_t Height = -11;
  uint32_t Style = 0;
  friend bool operator==(const TFontSpec&, const TFontSpec&) = default;
};

struct TTextExtent {
  int32_t Width = 0;   // advance width of the text
  int32_t Height = 0;  // the font's cell height: ascent plus descent, whatever the text
};

// Glyphs and metrics. Each display has its engine (TDisplay::Fonts): FreeType with fontconfig
// on X11, GDI on Windows, the browser's text drawing in a page, plain boxes in memory. Used
// from the main thread only.
class TFontEngine {
 public:
  virtual ~TFontEngine() = default;
  virtual TTextExtent Measure(const TFontSpec& Font, std::string_view Text) = 0;
  // Writes Text (UTF-8) with its cell's top-left corner at (X, Y) of Surface, in Color, only
  // inside Clip, and marks what it changed. Glyph edges are blended with what is there.
  virtual void Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip,
                    const TFontSpec& Font, std::string_view Text, TPixel Color) = 0;
};

}  // namespace korvenel
