// What every font engine and the window titles share: UTF-8 decoding (platform/core/Utf8.h),
// the cell arithmetic (platform/graphics/FontMetrics.h) and the blending of ink by coverage
// (platform/graphics/Colors.h).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Utf8.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/FontMetrics.h"

namespace korvenel {
namespace {

std::u32string Decoded(std::string_view Text) {
  std::u32string codes;
  ForEachCodePoint(Text, [&](char32_t Code) { codes += Code; });
  return codes;
}

constexpr char32_t Bad = ReplacementCharacter;

TEST(Utf8, DecodesWellFormedTextAndReplacesEachMaximalBrokenPart) {
  const struct {
    const char* Name;
    std::string Text;
    std::u32string Codes;
  } cases[] = {
      {"ascii", "Az", U"Az"},
      {"the ends of each length",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF",
       {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}},
      {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
      {"a nul byte is a character", std::string("a\0b", 3), {'a', 0, 'b'}},
      {"a stray continuation byte", "a\x80z", {'a', Bad, 'z'}},
      {"a lead that never starts a sequence", "\xC0\xC1\xF5\xFF", {Bad, Bad, Bad, Bad}},
      // Overlong forms: C0 is no lead, and E0 and F0 take no second byte below A0 and 90.
      {"an overlong two-byte form", "\xC0\xAF", {Bad, Bad}},
      {"an overlong three-byte form", "\xE0\x80\xAF", {Bad, Bad, Bad}},
      {"an overlong four-byte form", "\xF0\x80\x80\xAF", {Bad, Bad, Bad, Bad}},
      {"a surrogate", "\xED\xA0\x80", {Bad, Bad, Bad}},
      {"the last code point before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {Bad, Bad, Bad, Bad}},
      // A sequence cut short is one replacement, and the byte that cut it is read next.
      {"cut by a letter",
       "\xC3"
       "A",
       {Bad, 'A'}},
      {"cut by a new lead", "\xE2\x82\xC3\xA9", {Bad, 0xE9}},
      {"cut by the end", "ab\xF0\x9F\x98", {'a', 'b', Bad}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Decoded(c.Text), c.Codes);
  }
}

TEST(Utf8, EncodingAndValidTextRoundTrip) {
  const char32_t codes[] = {0,      0x41,   0x7F,   0x80,   0xE9,    0x7FF,   0x800,   0x20AC,
                            0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  std::string text;
  for (const char32_t code : codes)
    AppendUtf8(text, code);
  EXPECT_EQ(Decoded(text), std::u32string(std::begin(codes), std::end(codes)));
  // Well-formed text comes back as it is; broken text as its decoding, which is well formed.
  EXPECT_EQ(ValidUtf8(text), text);
  const std::string broken = "x\xC0\xAF\xE2\x82y\xED\xA0\x80";
  const std::string valid = ValidUtf8(broken);
  EXPECT_EQ(Decoded(valid), Decoded(broken));
  EXPECT_EQ(ValidUtf8(valid), valid);
}

TEST(FontMetrics, NegativeAndZeroHeightsAreEms) {
  const TFaceMetrics arial;
  const struct {
    int32_t Height;
    int32_t Em;
  } cases[] = {{0, DefaultEm},      {-1, 1},         {-11, 11},
               {-14, 14},           {-MaxEm, MaxEm}, {-MaxEm - 1, MaxEm},
               {-2000000000, MaxEm}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Height);
    EXPECT_EQ(EmFor(arial, c.Height), c.Em);
  }
}

TEST(FontMetrics, CellsAreTheRoundedUpPartsOfArialsProportions) {
  const TFaceMetrics arial;
  const struct {
    int32_t Em;
    int32_t Ascent;
    int32_t Descent;
  } cases[] = {{1, 1, 1}, {11, 10, 3}, {14, 13, 3}, {16, 15, 4}, {2048, 1854, 434}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Em);
    const TCell cell = CellAt(arial, c.Em);
    EXPECT_EQ(cell.Ascent, c.Ascent);
    EXPECT_EQ(cell.Descent, c.Descent);
    EXPECT_EQ(cell.Height(), c.Ascent + c.Descent);
  }
}

// A positive height is met by the largest em whose cell fits it, in faces of any proportions.
TEST(FontMetrics, CellHeightsGetTheLargestEmThatFits) {
  const TFaceMetrics faces[] = {
      {}, {1000, 905, 212}, {2048, 2048, 0}, {256, 300, 100}, {1000, 1, 1}};
  for (const TFaceMetrics& face : faces)
    for (int32_t height = 1; height <= 400; ++height) {
      SCOPED_TRACE(testing::Message() << face.UnitsPerEm << "/" << face.Ascent << "/"
                                      << face.Descent << " height " << height);
      const int32_t em = EmFor(face, height);
      ASSERT_GE(em, 1);
      ASSERT_LE(em, MaxEm);
      if (em > 1) {
        EXPECT_LE(CellAt(face, em).Height(), height);
      }
      if (em < MaxEm) {
        EXPECT_GT(CellAt(face, em + 1).Height(), height);
      }
    }
}

TEST(FontMetrics, PixelsRoundUpOrToTheNearest) {
  EXPECT_EQ(CeilPixels(1467, 2048, 11), 8);   // 7.88
  EXPECT_EQ(RoundPixels(1467, 2048, 11), 8);  // 7.88
  EXPECT_EQ(CeilPixels(1139, 2048, 11), 7);   // 6.12
  EXPECT_EQ(RoundPixels(1139, 2048, 11), 6);
  EXPECT_EQ(CeilPixels(1024, 2048, 2), 1);   // exact: no rounding up
  EXPECT_EQ(RoundPixels(1024, 2048, 1), 1);  // a half rounds up
}

// Every engine asks its system for the same families: the dialog faces, in any case, as
// Liberation Sans and then any sans-serif; other names as they are, case kept.
TEST(FontMetrics, DialogFacesGoToLiberationSansFirst) {
  const std::vector<std::string> dialog = {"Liberation Sans", "sans-serif"};
  for (const char* name :
       {"MS Sans Serif", "ms shell dlg", "Microsoft Sans Serif", "MS SANS SERIF"})
    EXPECT_EQ(FamiliesFor(name), dialog) << name;
  for (const char* name : {"Arial", "MS Sans", "Tahoma", "", "DejaVu Sans Mono"})
    EXPECT_EQ(FamiliesFor(name), std::vector<std::string>{name}) << name;
}

TEST(Blending, CoverageMixesEachChannelRoundedToTheNearest) {
  const struct {
    TPixel Under;
    TPixel Over;
    uint32_t Coverage;  // a byte a channel
    TPixel Mixed;
  } cases[] = {
      {0x123456, 0xABCDEF, 0x000000, 0x123456},  // no ink
      {0x123456, 0xABCDEF, 0xFFFFFF, 0xABCDEF},  // full ink
      {0x000000, 0xFFFFFF, 0x808080, 0x808080},  // 255 * 128 / 255
      {0xFFFFFF, 0x000000, 0x808080, 0x7F7F7F},
      {0x000000, 0x010101, 0x7F7F7F, 0x000000},  // 127 / 255 rounds down
      {0x000000, 0x010101, 0x808080, 0x010101},  // 128 / 255 rounds up
      {0x000000, 0xFFFFFF, 0xFF8000, 0xFF8000},  // each channel its own coverage
      {0xFF000000, 0xFF000000, 0xFFFFFF, 0},     // no pixel has a top byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Under << " " << c.Over << " " << c.Coverage);
    EXPECT_EQ(BlendByChannel(c.Under, c.Over, c.Coverage), c.Mixed);
    const auto grey = static_cast<uint8_t>(c.Coverage & 0xFF);
    if (c.Coverage == grey * 0x010101u) {
      EXPECT_EQ(Blend(c.Under, c.Over, grey), c.Mixed);
    }
  }
}

}  // namespace
}  // namespace korvenel
