// The in-memory display's box font: the cell heights of the design fonts, fixed advances, and
// solid boxes drawn exactly where they belong, clipped and marked.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/HeadlessFonts.h"

namespace korvenel {
namespace {

constexpr TPixel Back = 0x123456;
constexpr TPixel Ink = 0x00A0B0;

TFontSpec Font(int32_t Height) {
  TFontSpec font;
  font.Height = Height;
  return font;
}

TEST(BoxFonts, CellsHaveTheHeightsOfArialsProportions) {
  const struct {
    int32_t Height;
    int32_t Cell;
  } cases[] = {
      // The character height: the em.
      {-11, 13},
      {-14, 16},
      {-1, 2},
      {-100000, 1118},  // drawn at em 1000 at most
      {0, 13},          // the default size, em 11
      // The cell height: the largest em whose cell fits.
      {13, 13},
      {16, 16},
      {6, 5},
  };
  const auto fonts = MakeBoxFonts();
  for (const auto& c : cases) {
    EXPECT_EQ(fonts->Measure(Font(c.Height), "0").Height, c.Cell) << c.Height;
    EXPECT_EQ(fonts->Measure(Font(c.Height), "").Height, c.Cell) << c.Height;
  }
}

TEST(BoxFonts, EveryCharacterAdvancesAsFarAsADigit) {
  const struct {
    int32_t Height;
    const char* Text;
    int32_t Width;
  } cases[] = {
      {-11, "0", 6},    {-14, "0", 8}, {-11, "Bubble Sort", 66},
      {-14, "W i", 24}, {-11, "", 0},  {-11, "Korvenel \xC3\xA9", 60},  // U+00E9 is one character
  };
  const auto fonts = MakeBoxFonts();
  for (const auto& c : cases)
    EXPECT_EQ(fonts->Measure(Font(c.Height), c.Text).Width, c.Width) << c.Text;
  TFontSpec bold = Font(-11);
  bold.Style = fsBold;
  EXPECT_EQ(fonts->Measure(bold, "Bubble Sort").Width, 66);
}

// At Height -11 the cell is 13 high with the baseline 10 below its top, a box is 8 high (a
// capital's height) and 4 wide, with a free column either side in its 6-pixel advance.
class BoxFontsDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSurface.Resize(40, 20, Back);
    FSurface.Dirty().Clear();
  }
  void Draw(const TRect& Clip) {
    MakeBoxFonts()->Draw(FSurface, 3, 4, Clip, Font(-11), "A B", Ink);
  }
  void ExpectInkExactlyIn(const std::vector<TRect>& Boxes) const {
    for (int32_t y = 0; y < FSurface.Height(); ++y)
      for (int32_t x = 0; x < FSurface.Width(); ++x) {
        bool inked = false;
        for (const TRect& box : Boxes)
          inked |= box.Contains({x, y});
        ASSERT_EQ(FSurface.Pixel(x, y), inked ? Ink : Back) << x << "," << y;
      }
  }
  TSurface FSurface;
};

TEST_F(BoxFontsDrawTest, EachCharacterButTheSpaceIsASolidBoxOnTheBaseline) {
  Draw(FSurface.Bounds());
  const TRect a{4, 6, 8, 14};
  const TRect b{16, 6, 20, 14};
  ExpectInkExactlyIn({a, b});
  EXPECT_EQ(FSurface.Dirty().Rects(), (std::vector<TRect>{a.Union(b)}));
}

TEST_F(BoxFontsDrawTest, OnlyThePartInsideTheClipIsDrawnAndMarked) {
  const TRect clip{6, 0, 17, 9};
  Draw(clip);
  ExpectInkExactlyIn({{6, 6, 8, 9}, {16, 6, 17, 9}});
  EXPECT_EQ(FSurface.Dirty().Rects(), (std::vector<TRect>{{6, 6, 17, 9}}));
  FSurface.Dirty().Clear();
  Draw({30, 0, 40, 20});  // nothing of the text inside
  EXPECT_TRUE(FSurface.Dirty().IsEmpty());
}

}  // namespace
}  // namespace korvenel
