// The canvas rasteriser and what it records as changed, per pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Region.h"
#include "platform/graphics/Surface.h"
#include "platform/headless/HeadlessFonts.h"
#include "sorting/SortThds.h"

namespace korvenel {
namespace {

constexpr TPixel Back = 0x123456;

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSurface.Resize(64, 48, Back);
    FSurface.Dirty().Clear();
    // A panel at (10, 5), 20 by 12.
    FCanvas.Bind(&FSurface, {10, 5}, RectOfSize(10, 5, 20, 12));
    FCanvas.Pen.Color = clRed;
  }
  // The pixels of the surface that differ from the background.
  std::vector<TPoint> Changed() const {
    std::vector<TPoint> points;
    for (int32_t y = 0; y < FSurface.Height(); ++y)
      for (int32_t x = 0; x < FSurface.Width(); ++x)
        if (FSurface.Pixel(x, y) != Back) points.push_back({x, y});
    return points;
  }
  TSurface FSurface;
  TCanvas FCanvas;
};

TEST_F(CanvasTest, PolylineDrawsEverySegmentButNotTheLastPoint) {
  const struct {
    std::vector<TPoint> Points;
    std::vector<TPoint> Expected;  // in surface coordinates
  } cases[] = {
      {{{0, 1}, {3, 1}}, {{10, 6}, {11, 6}, {12, 6}}},
      {{{3, 1}, {0, 1}}, {{11, 6}, {12, 6}, {13, 6}}},
      {{{2, 0}, {2, 3}}, {{12, 5}, {12, 6}, {12, 7}}},
      {{{0, 0}, {3, 3}}, {{10, 5}, {11, 6}, {12, 7}}},
      {{{0, 0}, {2, 0}, {2, 2}}, {{10, 5}, {11, 5}, {12, 5}, {12, 6}}},
      {{{4, 4}, {4, 4}}, {}},
      {{{0, 1}}, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    FCanvas.Polyline(c.Points);
    EXPECT_EQ(Changed(), c.Expected);
  }
}

TEST_F(CanvasTest, OutputIsClippedToTheBoundRectangle) {
  FCanvas.Polyline({{-5, 0}, {40, 0}});   // wider than the panel
  FCanvas.Polyline({{3, -4}, {3, 30}});   // taller than the panel
  FCanvas.Polyline({{0, 12}, {20, 12}});  // just below it
  FCanvas.Polyline({{20, 0}, {20, 12}});  // just right of it
  for (const TPoint& p : Changed()) {
    EXPECT_GE(p.X, 10);
    EXPECT_LT(p.X, 30);
    EXPECT_GE(p.Y, 5);
    EXPECT_LT(p.Y, 17);
  }
  EXPECT_EQ(Changed().size(), 20u + 12u - 1u);
  EXPECT_EQ(FSurface.Pixel(29, 5), clRed);
  EXPECT_EQ(FSurface.Pixel(13, 16), clRed);
}

TEST_F(CanvasTest, DrawBarCoversItsLengthOnItsOddRowOnly) {
  const struct { int32_t Index, Length; } cases[] = {{0, 0}, {0, 1}, {2, 7}, {5, 20}, {5, 25}};
  for (const auto& c : cases) {
    SetUp();
    DrawBar(&FCanvas, c.Index, c.Length);
    std::vector<TPoint> expected;
    for (int32_t x = 0; x < std::min(c.Length, 20); ++x)
      expected.push_back({10 + x, 5 + 2 * c.Index + 1});
    EXPECT_EQ(Changed(), expected) << c.Index << " " << c.Length;
  }
}

TEST_F(CanvasTest, OverdrawingInTheBackgroundErasesABar) {
  DrawBar(&FCanvas, 3, 15);
  FCanvas.Pen.Color = Back;
  DrawBar(&FCanvas, 3, 15);
  EXPECT_TRUE(Changed().empty());
}

// A system colour is looked up in the table when it is drawn; a plain colour is its own RGB
// value, even one whose low byte is a table index or whose top byte is not clear.
TEST_F(CanvasTest, SystemColoursComeFromTheTable) {
  const TPixel saved = SystemColors().Get(SysBtnFace);
  SystemColors().Set(SysBtnFace, 0x00ABCDEF);
  FCanvas.Pen.Color = clBtnFace;
  DrawBar(&FCanvas, 0, 2);
  EXPECT_EQ(FSurface.Pixel(10, 6), 0x00ABCDEFu);
  EXPECT_EQ(ColorToRGB(clBtnFace), 0x00ABCDEFu);
  EXPECT_EQ(ColorToRGB(SysBtnFace), 0x00000Fu);
  EXPECT_EQ(ColorToRGB(0x7F12340F), 0x0012340Fu);
  FCanvas.Pen.Color = 0x00000F;
  DrawBar(&FCanvas, 1, 2);
  EXPECT_EQ(FSurface.Pixel(10, 8), 0x00000Fu);
  SystemColors().Set(SysBtnFace, saved);
  EXPECT_EQ(ColorToRGB(clBtnFace), saved);
}

TEST_F(CanvasTest, OnlyTheChangedRowsAreRecorded) {
  // The two bars of an exchange far apart stay two areas of one row each.
  DrawBar(&FCanvas, 0, 9);
  DrawBar(&FCanvas, 5, 4);
  DrawBar(&FCanvas, 0, 3);
  std::vector<TRect> dirty = FSurface.Dirty().Take().Rects();
  std::sort(dirty.begin(), dirty.end(),
            [](const TRect& A, const TRect& B) { return A.Top < B.Top; });
  EXPECT_EQ(dirty, (std::vector<TRect>{{10, 6, 19, 7}, {10, 16, 14, 17}}));
  EXPECT_TRUE(FSurface.Dirty().IsEmpty());
}

// Text goes through the canvas's font engine (here the box font, whose "0" at Height -11 is a
// 4 by 8 box one pixel in from its 6-pixel advance, its bottom on the baseline 10 below the
// top), translated by the origin and clipped to the panel.
TEST_F(CanvasTest, TextGoesThroughTheBoundEngineTranslatedAndClipped) {
  const auto fonts = MakeBoxFonts();
  FCanvas.Bind(&FSurface, {10, 5}, RectOfSize(10, 5, 20, 12), fonts.get());
  FCanvas.Font.Height = -11;
  FCanvas.Font.Color = clRed;
  EXPECT_EQ(FCanvas.TextExtent("00").Width, 12);
  EXPECT_EQ(FCanvas.TextExtent("00").Height, 13);
  // The first box is cut at the panel's bottom; the second lies right of the panel.
  FCanvas.TextOut(15, 4, "00");
  std::vector<TPoint> expected;
  for (int32_t y = 5 + 4 + 2; y < 5 + 12; ++y)
    for (int32_t x = 10 + 15 + 1; x < 10 + 15 + 5; ++x)
      expected.push_back({x, y});
  EXPECT_EQ(Changed(), expected);
}

// An engine that blends: every draw adds one to each pixel of its clip, so a pixel drawn
// twice shows it.
class TAddingFonts : public TFontEngine {
 public:
  TTextExtent Measure(const TFontSpec&, std::string_view) override { return {}; }
  void Draw(TSurface& Surface, int32_t, int32_t, const TRect& Clip, const TFontSpec&,
            std::string_view, TPixel) override {
    for (int32_t y = Clip.Top; y < Clip.Bottom; ++y)
      for (int32_t x = Clip.Left; x < Clip.Right; ++x)
        Surface.Row(y)[x] += 1;
  }
};

// A clip narrowed to a set of areas, added overlapping each other, and over the panel's edges
// draws every primitive exactly inside their union with the panel, each pixel once.
TEST_F(CanvasTest, ClipToAreasDrawsInsideTheirUnionWithThePanelOnce) {
  const TRect areas[] = {RectOfSize(5, 3, 12, 6), RectOfSize(12, 6, 10, 8),
                         RectOfSize(25, 15, 20, 20), RectOfSize(40, 40, 5, 5)};
  const auto inside = [&](int32_t X, int32_t Y) {
    if (!RectOfSize(10, 5, 20, 12).Contains({X, Y})) return false;
    return std::any_of(std::begin(areas), std::end(areas), [&](const TRect& A) {
      return A.Contains({X, Y});
    });
  };
  const struct {
    const char* Name;
    std::function<void(TCanvas&)> Draw;
    TPixel Inside;
  } cases[] = {
      {"fill",
       [](TCanvas& C) {
         C.Brush.Color = clRed;
         C.FillRect({-5, -5, 40, 40});
       },
       clRed},
      {"lines",
       [](TCanvas& C) {
         for (int32_t y = -2; y < 20; ++y)
           C.Polyline({{-5, y}, {40, y}});
       },
       clRed},
      {"pixels",
       [](TCanvas& C) {
         for (int32_t y = -2; y < 20; ++y)
           for (int32_t x = -2; x < 30; ++x)
             C.SetPixel(x, y, clRed);
       },
       clRed},
      {"text", [](TCanvas& C) { C.TextOut(0, 0, "x"); }, Back + 1},
  };
  TAddingFonts fonts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    FCanvas.Bind(&FSurface, {10, 5}, RectOfSize(10, 5, 20, 12), &fonts);
    TRegion damage;
    for (const TRect& area : areas)
      damage.Add(area);
    FCanvas.ClipTo(damage);
    c.Draw(FCanvas);
    for (int32_t y = 0; y < FSurface.Height(); ++y)
      for (int32_t x = 0; x < FSurface.Width(); ++x)
        ASSERT_EQ(FSurface.Pixel(x, y), inside(x, y) ? c.Inside : Back) << x << "," << y;
    // A new bind clips to the panel again.
    SetUp();
    FCanvas.Bind(&FSurface, {10, 5}, RectOfSize(10, 5, 20, 12), &fonts);
    c.Draw(FCanvas);
    EXPECT_EQ(FSurface.Pixel(29, 16), c.Inside);
  }
}

TEST_F(CanvasTest, ACanvasWithoutAFontEngineWritesAndMeasuresNoText) {
  FCanvas.TextOut(0, 0, "Quick Sort");
  EXPECT_TRUE(Changed().empty());
  EXPECT_EQ(FCanvas.TextExtent("Quick Sort").Width, 0);
  EXPECT_EQ(FCanvas.TextExtent("Quick Sort").Height, 0);
}

}  // namespace
}  // namespace korvenel
