#include "platform/graphics/BuiltinFace.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace korvenel {

namespace {

constexpr int32_t DesignRows = BuiltinCapHeight + BuiltinDescent;
constexpr char32_t FirstCode = U' ';
constexpr char32_t LastCode = U'~';
// Every character from the space to the tilde, then the box that stands for all others.
constexpr size_t GlyphCount = LastCode - FirstCode + 2;
// Pixels of the design repeated more often than this would make glyphs of megabytes; text
// that large is never asked for.
constexpr int32_t MaxScale = 128;

// The design, drawn as it looks: bands of DesignRows lines, the glyphs side by side in each
// line, '#' for an inked pixel and '.' for a blank one, one space between two glyphs. Rows 0
// to 6 stand on the baseline, rows 7 and 8 hang below it. The comment above each band names
// its glyphs.
// clang-format off
constexpr std::string_view Sheet[] = {
    // space ! " # $ % & ' ( ) * + , - . /
    ".. # #.# .#.#. ..#.. ##... .##.. # ..# #.. ..... ..... .. .... . .....",
    ".. # #.# .#.#. .#### ##..# #..#. # .#. .#. ..#.. ..#.. .. .... . ....#",
    ".. # ... ##### #.#.. ...#. #.#.. . #.. ..# #.#.# ..#.. .. .... . ...#.",
    ".. # ... .#.#. .###. ..#.. .#... . #.. ..# .###. ##### .. #### . ..#..",
    ".. # ... ##### ..#.# .#... #.#.# . #.. ..# #.#.# ..#.. .. .... . .#...",
    ".. . ... .#.#. ####. #..## #..#. . .#. .#. ..#.. ..#.. .# .... . #....",
    ".. # ... .#.#. ..#.. ...## .##.# . ..# #.. ..... ..... .# .... # .....",
    ".. . ... ..... ..... ..... ..... . ... ... ..... ..... #. .... . .....",
    ".. . ... ..... ..... ..... ..... . ... ... ..... ..... .. .... . .....",
    // 0 1 2 3 4 5 6 7 8 9 : ; < = > ?
    ".###. .#. .###. ##### ...#. ##### ..##. ##### .###. .###. . .. ...# .... #... .###.",
    "#...# ##. #...# ...#. ..##. #.... .#... ....# #...# #...# . .. ..#. .... .#.. #...#",
    "#..## .#. ....# ..#.. .#.#. ####. #.... ...#. #...# #...# . .. .#.. #### ..#. ....#",
    "#.#.# .#. ...#. ...#. #..#. ....# ####. ..#.. .###. .#### # .# #... .... ...# ...#.",
    "##..# .#. ..#.. ....# ##### ....# #...# .#... #...# ....# . .. .#.. #### ..#. ..#..",
    "#...# .#. .#... #...# ...#. #...# #...# .#... #...# ...#. . .. ..#. .... .#.. .....",
    ".###. ### ##### .###. ...#. .###. .###. .#... .###. .##.. # .# ...# .... #... ..#..",
    "..... ... ..... ..... ..... ..... ..... ..... ..... ..... . #. .... .... .... .....",
    "..... ... ..... ..... ..... ..... ..... ..... ..... ..... . .. .... .... .... .....",
    // @ A B C D E F G H I J K L M N O
    ".###. .###. ####. .###. ####. #### #### .###. #...# ### .### #...# #... #...# #...# .###.",
    "#...# #...# #...# #...# #...# #... #... #...# #...# .#. ...# #..#. #... ##.## #...# #...#",
    "#.### #...# #...# #.... #...# #... #... #.... #...# .#. ...# #.#.. #... #.#.# ##..# #...#",
    "#.#.# ##### ####. #.... #...# ###. ###. #.### ##### .#. ...# ##... #... #.#.# #.#.# #...#",
    "#.### #...# #...# #.... #...# #... #... #...# #...# .#. ...# #.#.. #... #...# #..## #...#",
    "#.... #...# #...# #...# #...# #... #... #...# #...# .#. #..# #..#. #... #...# #...# #...#",
    ".#### #...# ####. .###. ####. #### #... .#### #...# ### .##. #...# #### #...# #...# .###.",
    "..... ..... ..... ..... ..... .... .... ..... ..... ... .... ..... .... ..... ..... .....",
    "..... ..... ..... ..... ..... .... .... ..... ..... ... .... ..... .... ..... ..... .....",
    // P Q R S T U V W X Y Z [ \ ] ^ _
    "####. .###. ####. .#### ##### #...# #...# #...# #...# #...# ##### ### ..... ### ..#.. .....",
    "#...# #...# #...# #.... ..#.. #...# #...# #...# #...# #...# ....# #.. #.... ..# .#.#. .....",
    "#...# #...# #...# #.... ..#.. #...# #...# #...# .#.#. .#.#. ...#. #.. .#... ..# #...# .....",
    "####. #...# ####. .###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#.. #.. ..#.. ..# ..... .....",
    "#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#... #.. ...#. ..# ..... .....",
    "#.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.# #...# ..#.. #.... #.. ....# ..# ..... .....",
    "#.... .##.# #...# ####. ..#.. .###. ..#.. .#.#. #...# ..#.. ##### ### ..... ### ..... .....",
    "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ... ..... ... ..... #####",
    "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ... ..... ... ..... .....",
    // ` a b c d e f g h i j k l m n o
    "#. .... #... .... ...# .... .## .... #... # ..# #... # ..... .... ....",
    ".# .... #... .... ...# .... #.. .... #... . ... #... # ..... .... ....",
    ".. .##. ###. .### .### .##. ### .### ###. # ..# #..# # ####. ###. .##.",
    ".. ...# #..# #... #..# #..# #.. #..# #..# # ..# #.#. # #.#.# #..# #..#",
    ".. .### #..# #... #..# #### #.. #..# #..# # ..# ##.. # #.#.# #..# #..#",
    ".. #..# #..# #... #..# #... #.. #..# #..# # ..# #.#. # #.#.# #..# #..#",
    ".. .### ###. .### .### .### #.. .### #..# # ..# #..# # #.#.# #..# .##.",
    ".. .... .... .... .... .... ... ...# .... . #.# .... . ..... .... ....",
    ".. .... .... .... .... .... ... .##. .... . .#. .... . ..... .... ....",
    // p q r s t u v w x y z { | } ~ box
    ".... .... .... .... .#. .... ..... ..... ..... .... .... ..# # #.. ..... #####",
    ".... .... .... .... .#. .... ..... ..... ..... .... .... .#. # .#. ..... #...#",
    "###. .### #.## .### ### #..# #...# #...# #...# #..# #### .#. # .#. .#... #...#",
    "#..# #..# ##.. #... .#. #..# #...# #...# .#.#. #..# ..#. #.. # ..# #.#.# #...#",
    "#..# #..# #... .##. .#. #..# #...# #.#.# ..#.. #..# .#.. .#. # .#. ...#. #...#",
    "#..# #..# #... ...# .#. #..# .#.#. #.#.# .#.#. #..# #... .#. # .#. ..... #...#",
    "###. .### #... ###. ..# .### ..#.. .#.#. #...# .### #### ..# # #.. ..... #####",
    "#... ...# .... .... ... .... ..... ..... ..... ...# .... ... # ... ..... .....",
    "#... ...# .... .... ... .... ..... ..... ..... .##. .... ... # ... ..... .....",
};
// clang-format on

struct TDesignGlyph {
  int32_t Width = 0;
  std::array<uint8_t, DesignRows> Rows{};  // bit X of a row is its column X
};

// Reads the sheet while compiling: a glyph whose rows differ in width, a band whose rows
// hold different numbers of glyphs, or a sheet with a glyph too many or too few stops the
// build here.
consteval std::array<TDesignGlyph, GlyphCount> ReadSheet() {
  std::array<TDesignGlyph, GlyphCount> glyphs{};
  if (std::size(Sheet) % DesignRows != 0) throw "the sheet ends inside a band";
  size_t first = 0;
  for (size_t band = 0; band < std::size(Sheet); band += DesignRows) {
    size_t count = 0;
    for (int32_t row = 0; row < DesignRows; ++row) {
      const std::string_view line = Sheet[band + row];
      size_t next = first;
      for (size_t pos = 0; pos <= line.size();) {
        const size_t end = std::min(line.find(' ', pos), line.size());
        const auto width = static_cast<int32_t>(end - pos);
        if (next >= GlyphCount || width < 1 || width > 8) throw "a glyph too many or too wide";
        TDesignGlyph& glyph = glyphs[next++];
        if (row == 0) glyph.Width = width;
        if (glyph.Width != width) throw "the rows of a glyph differ in width";
        for (int32_t x = 0; x < width; ++x) {
          const char pixel = line[pos + x];
          if (pixel != '#' && pixel != '.') throw "a pixel is neither '#' nor '.'";
          if (pixel == '#') glyph.Rows[row] = static_cast<uint8_t>(glyph.Rows[row] | (1u << x));
        }
        pos = end + 1;
      }
      if (row == 0) count = next - first;
      if (next - first != count) throw "the rows of a band hold different numbers of glyphs";
    }
    first += count;
  }
  if (first != GlyphCount) throw "the sheet lacks glyphs";
  return glyphs;
}

constexpr std::array<TDesignGlyph, GlyphCount> Glyphs = ReadSheet();

}  // namespace

TBitmapGlyph BuiltinGlyph(char32_t Code, int32_t Scale) {
  const int32_t scale = std::clamp(Scale, 1, MaxScale);
  const bool covered = Code >= FirstCode && Code <= LastCode;
  const TDesignGlyph& design = Glyphs[covered ? Code - FirstCode : GlyphCount - 1];
  TBitmapGlyph glyph;
  glyph.Advance = (design.Width + 1) * scale;
  glyph.Width = design.Width * scale;
  glyph.Rows = DesignRows * scale;
  glyph.Top = BuiltinCapHeight * scale;
  glyph.Coverage.resize(static_cast<size_t>(glyph.Width) * glyph.Rows);
  for (int32_t y = 0; y < glyph.Rows; ++y)
    for (int32_t x = 0; x < glyph.Width; ++x)
      if ((design.Rows[y / scale] >> (x / scale)) & 1)
        glyph.Coverage[static_cast<size_t>(y) * glyph.Width + x] = 255;
  return glyph;
}

int32_t BuiltinScaleFor(int32_t CapHeight) {
  const int32_t nearest = (std::max(CapHeight, 0) + BuiltinCapHeight / 2) / BuiltinCapHeight;
  return std::clamp(nearest, 1, MaxScale);
}

}  // namespace korvenel
