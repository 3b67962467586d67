#pragma once

#include <cstdint>
#include <vector>

namespace korvenel {

// A small bitmap face that the program carries, so that its text stays readable on a system
// where no font can be found or opened. It covers printable ASCII: capitals and digits are 5
// pixels wide and 7 high, most small letters narrower, with 2 rows below the baseline for
// descenders; every other character shows an empty box. Larger text repeats each pixel of the
// design Scale times across and down, so that the face keeps its crisp edges at every size.
struct TBitmapGlyph {
  int32_t Advance = 0;  // from this glyph's pen position to the next one's
  int32_t Width = 0;
  int32_t Rows = 0;
  int32_t Top = 0;                // from the baseline up to the first row
  std::vector<uint8_t> Coverage;  // Width by Rows, row by row: 255 where inked, 0 elsewhere
};

// The design's rows above the baseline (the height of a capital) and below it.
constexpr int32_t BuiltinCapHeight = 7;
constexpr int32_t BuiltinDescent = 2;

// The glyph of Code with every design pixel made Scale by Scale pixels (a Scale below 1 is 1).
TBitmapGlyph BuiltinGlyph(char32_t Code, int32_t Scale);

// The scale whose capitals come nearest to CapHeight pixels, at least 1.
int32_t BuiltinScaleFor(int32_t CapHeight);

}  // namespace korvenel
