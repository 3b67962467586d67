#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/graphics/BuiltinFace.h"

namespace korvenel {
namespace {

constexpr int32_t DesignRows = BuiltinCapHeight + BuiltinDescent;

// A glyph's inked pixels as text, one line a row, '#' inked and '.' not: failures show the
// shape, and equal shapes compare equal.
std::string Shape(const TBitmapGlyph& Glyph) {
  std::string text;
  for (int32_t y = 0; y < Glyph.Rows; ++y) {
    for (int32_t x = 0; x < Glyph.Width; ++x)
      text += Glyph.Coverage[static_cast<size_t>(y) * Glyph.Width + x] != 0 ? '#' : '.';
    text += '\n';
  }
  return text;
}

// The rows (0 = the top of the design) that hold ink.
std::vector<int32_t> InkedRows(const TBitmapGlyph& Glyph) {
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < Glyph.Rows; ++y)
    for (int32_t x = 0; x < Glyph.Width; ++x)
      if (Glyph.Coverage[static_cast<size_t>(y) * Glyph.Width + x] != 0) {
        rows.push_back(y);
        break;
      }
  return rows;
}

std::string Printable(char32_t Code) {
  return Code < 0x80 ? std::string(1, static_cast<char>(Code))
                     : "U+" + std::to_string(static_cast<uint32_t>(Code));
}

// Text is readable only if every character can be told from every other: each printable one
// has ink but the space, none looks like another, and none looks like the box that stands
// for characters the face lacks.
TEST(BuiltinFace, EveryPrintableCharacterHasAShapeOfItsOwn) {
  std::map<std::string, char32_t> seen;
  seen[Shape(BuiltinGlyph(0xFFFD, 1))] = 0xFFFD;
  for (char32_t code = U' '; code <= U'~'; ++code) {
    SCOPED_TRACE(Printable(code));
    const TBitmapGlyph glyph = BuiltinGlyph(code, 1);
    ASSERT_EQ(glyph.Coverage.size(), static_cast<size_t>(glyph.Width) * glyph.Rows);
    EXPECT_EQ(InkedRows(glyph).empty(), code == U' ');
    const auto [previous, fresh] = seen.emplace(Shape(glyph), code);
    EXPECT_TRUE(fresh) << "looks like " << Printable(previous->second) << ":\n" << Shape(glyph);
  }
}

// Where the ink lies: capitals and digits fill the height of a capital, small letters the
// lower five rows of it, and only the letters with tails reach below the baseline.
TEST(BuiltinFace, LettersReachTheirHeightsAndTails) {
  struct TCase {
    const char* Characters;
    int32_t FirstRow;  // the top inked row
    int32_t LastRow;   // the bottom one
  };
  const TCase cases[] = {
      {"ABEHKMORSTWZ0123456789", 0, 6},  // capitals and digits: the cap height, on the line
      {"bdhkl", 0, 6},                   // ascenders as tall as capitals
      {"acemnorsuvwxz", 2, 6},           // the x-height
      {"gpqy", 2, 8},                    // tails below the baseline
      {"j", 0, 8},
      {"_", 7, 7},  // underlined below the baseline
  };
  for (const auto& [Characters, FirstRow, LastRow] : cases)
    for (const char* c = Characters; *c; ++c) {
      SCOPED_TRACE(std::string(1, *c));
      const std::vector<int32_t> rows = InkedRows(BuiltinGlyph(static_cast<char32_t>(*c), 1));
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.front(), FirstRow);
      EXPECT_EQ(rows.back(), LastRow);
    }
}

// Control characters, DEL and everything beyond ASCII show the same box: an outline as tall
// and wide as a capital.
TEST(BuiltinFace, CharactersBeyondTheFaceShowTheBox) {
  const TBitmapGlyph box = BuiltinGlyph(0xFFFD, 1);
  EXPECT_EQ(Shape(box), "#####\n#...#\n#...#\n#...#\n#...#\n#...#\n#####\n.....\n.....\n");
  for (const char32_t code : {0x00u, 0x09u, 0x1Fu, 0x7Fu, 0xE9u, 0x20ACu, 0x1F600u, 0x110000u}) {
    SCOPED_TRACE(static_cast<uint32_t>(code));
    EXPECT_EQ(Shape(BuiltinGlyph(code, 1)), Shape(box));
  }
}

// A larger glyph is the design with each pixel repeated Scale times across and down.
TEST(BuiltinFace, ScalingRepeatsEveryPixel) {
  for (const int32_t scale : {2, 3, 5, 12}) {
    for (const char32_t code : {U'A', U'g', U'S', U'.', U' ', char32_t{0xE9}}) {
      SCOPED_TRACE(std::to_string(scale) + " " + Printable(code));
      const TBitmapGlyph small = BuiltinGlyph(code, 1);
      const TBitmapGlyph large = BuiltinGlyph(code, scale);
      ASSERT_EQ(large.Width, small.Width * scale);
      ASSERT_EQ(large.Rows, small.Rows * scale);
      EXPECT_EQ(large.Top, small.Top * scale);
      EXPECT_EQ(large.Advance, small.Advance * scale);
      int32_t wrong = 0;
      for (int32_t y = 0; y < large.Rows; ++y)
        for (int32_t x = 0; x < large.Width; ++x)
          wrong += large.Coverage[static_cast<size_t>(y) * large.Width + x] !=
                   small.Coverage[static_cast<size_t>(y / scale) * small.Width + x / scale];
      EXPECT_EQ(wrong, 0);
    }
  }
  // No scale is smaller than the design.
  for (const int32_t scale : {0, -3})
    EXPECT_EQ(Shape(BuiltinGlyph(U'W', scale)), Shape(BuiltinGlyph(U'W', 1))) << scale;
}

// The scale for a wanted capital height is the nearest one, never below 1 and bounded above,
// so that no request makes glyphs of megabytes.
TEST(BuiltinFace, ScaleComesNearestToTheCapitalHeight) {
  const struct {
    int32_t CapHeight;
    int32_t Scale;
  } cases[] = {{-5, 1}, {0, 1},  {3, 1},  {7, 1},     {10, 1},    {11, 2},    {14, 2},
               {17, 2}, {18, 3}, {40, 6}, {716, 102}, {896, 128}, {900, 128}, {1 << 30, 128}};
  for (const auto& [CapHeight, Scale] : cases)
    EXPECT_EQ(BuiltinScaleFor(CapHeight), Scale) << CapHeight;
  const TBitmapGlyph largest = BuiltinGlyph(U'M', 1 << 20);
  EXPECT_EQ(largest.Rows, DesignRows * 128);
}

}  // namespace
}  // namespace korvenel
