#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/x11/X11Fonts.h"

namespace korvenel {
namespace {

// The engine under test, one for the whole program, as the X11 display makes one for its
// windows.
TFontEngine& Fonts() {
  static const std::unique_ptr<TFontEngine> Engine = MakeFreeTypeFonts();
  return *Engine;
}

TFontSpec Font(int32_t Height, std::string Name = "MS Sans Serif") {
  return {std::move(Name), Height, 0};
}

int32_t WidthOf(TFontEngine& Engine, const TFontSpec& Params, std::string_view Text) {
  return Engine.Measure(Params, Text).Width;
}

// Cell heights from Arial's vertical metrics (ascent 1854 and descent 434 of 2048 units), each
// part rounded up to whole pixels: 16 at em 14 and 13 at em 11, the text heights the layout
// is scaled by.
struct THeightCase {
  int32_t Height;
  int32_t Cell;
};
const THeightCase EmHeights[] = {{-8, 10}, {-11, 13}, {-12, 14}, {-14, 16}, {-16, 19}, {-20, 24}};

TEST(FontMetrics, CellHeightFollowsArialMetricsWhateverTheText) {
  for (const auto& [Height, Cell] : EmHeights) {
    SCOPED_TRACE(Height);
    for (const char* Text : {"0", "", "gjpqy", "\xC3\x84\xC3\x89"})
      EXPECT_EQ(Fonts().Measure(Font(Height), Text).Height, Cell) << Text;
  }
}

// A positive height is a cell height; it selects the largest em whose cell fits. Arial's
// metrics give no em with a 17-pixel cell, so 17 falls back to the 16-pixel cell of em 14.
TEST(FontMetrics, PositiveHeightSelectsLargestEmThatFits) {
  struct TCase {
    int32_t Cell;
    int32_t Em;
    int32_t Measured;
  };
  const TCase Cases[] = {{13, 11, 13}, {14, 12, 14}, {16, 14, 16}, {17, 14, 16}, {18, 15, 18}};
  for (const auto& [Cell, Em, Measured] : Cases) {
    SCOPED_TRACE(Cell);
    const TTextExtent ByCell = Fonts().Measure(Font(Cell), "Selection Sort");
    const TTextExtent ByEm = Fonts().Measure(Font(-Em), "Selection Sort");
    EXPECT_EQ(ByCell.Height, Measured);
    EXPECT_EQ(ByCell.Width, ByEm.Width);
    EXPECT_EQ(ByCell.Height, ByEm.Height);
  }
}

// The design's caption widths at -14, and at -11 the same scaled by 13/16 as the layout is.
// They come from a bitmap face that Arial-metric fonts exceed by 5 to 9 per cent on these
// captions, while a generic sans such as DejaVu runs nearly 20 per cent wider: a tolerance of
// a tenth accepts the metric-compatible face and no other.
TEST(FontMetrics, CaptionWidthsStayNearTheDesign) {
  struct TCase {
    int32_t Height;
    const char* Text;
    int32_t Design;
  };
  const TCase Cases[] = {{-14, "Bubble Sort", 70},    {-14, "Selection Sort", 83},
                         {-14, "Quick Sort", 61},     {-11, "Bubble Sort", 57},
                         {-11, "Selection Sort", 67}, {-11, "Quick Sort", 50}};
  for (const auto& [Height, Text, Design] : Cases) {
    SCOPED_TRACE(std::string(Text) + " at " + std::to_string(Height));
    EXPECT_NEAR(WidthOf(Fonts(), Font(Height), Text), Design, Design / 10);
  }
}

// As with GDI's default, advances are whole pixels per glyph and pairs are not kerned, so a
// text is exactly as wide as its characters one by one.
TEST(FontMetrics, WidthIsTheSumOfWholePixelAdvances) {
  for (const char* Text : {"AV", "To", "LT", "Wa", "Bubble Sort", "Start Sorting"}) {
    SCOPED_TRACE(Text);
    int32_t Sum = 0;
    for (const char* C = Text; *C; ++C)
      Sum += WidthOf(Fonts(), Font(-14), std::string(1, *C));
    EXPECT_EQ(WidthOf(Fonts(), Font(-14), Text), Sum);
  }
  EXPECT_EQ(WidthOf(Fonts(), Font(-14), ""), 0);
}

TEST(FontMetrics, WindowsDialogFacesShareTheMetricCompatibleFamily) {
  const std::string Text = "Bubble Sort, Selection Sort, Quick Sort";
  const TTextExtent Liberation = Fonts().Measure(Font(-14, "Liberation Sans"), Text);
  for (const char* Name :
       {"MS Sans Serif", "ms sans serif", "MS Shell Dlg", "Microsoft Sans Serif"}) {
    SCOPED_TRACE(Name);
    const TTextExtent Extent = Fonts().Measure(Font(-14, Name), Text);
    EXPECT_EQ(Extent.Width, Liberation.Width);
    EXPECT_EQ(Extent.Height, Liberation.Height);
  }
}

TEST(FontMetrics, TextIsDecodedAsUtf8) {
  struct TCase {
    const char* Text;
    const char* Same;  // a text of the same width
  };
  // In Arial's metrics e, é and the euro sign share one advance; the replacement character
  // and an unmapped one both show the missing-glyph box.
  const TCase Cases[] = {
      {"\xC3\xA9", "e"},                     // two bytes, one glyph
      {"\xE2\x82\xAC", "e"},                 // three bytes, one glyph
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD"},  // four bytes, one (missing) glyph
      {"a\377b", "a\357\277\275b"},          // a stray byte is one replacement character
      {"\303A", "\357\277\275A"},            // a cut sequence keeps the byte that cut it
      {"\xE2\x82", "\xEF\xBF\xBD"},          // a truncated end is one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD"},          // an overlong form is one replacement
  };
  for (const auto& [Text, Same] : Cases) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(WidthOf(Fonts(), Font(-14), Text), WidthOf(Fonts(), Font(-14), Same));
  }
}

// The pixels that differ between two surfaces of the same size, and their bounding box.
struct TChanges {
  TRect Box;
  int Count = 0;
  int Darkest = 255;  // the smallest channel value among changed pixels
};

TChanges Compare(const TSurface& Before, const TSurface& After) {
  TChanges Changes;
  for (int32_t Y = 0; Y < After.Height(); ++Y)
    for (int32_t X = 0; X < After.Width(); ++X) {
      const TPixel P = After.Pixel(X, Y);
      if (P == Before.Pixel(X, Y)) continue;
      ++Changes.Count;
      Changes.Box = Changes.Box.Union(RectOfSize(X, Y, 1, 1));
      for (int Shift = 0; Shift <= 16; Shift += 8)
        Changes.Darkest = std::min(Changes.Darkest, static_cast<int>((P >> Shift) & 0xFF));
    }
  return Changes;
}

bool Inside(const TRect& Inner, const TRect& Outer) {
  return Outer.Union(Inner) == Outer;
}

TSurface Blank(int32_t Width, int32_t Height, TPixel Fill) {
  TSurface Surface;
  Surface.Resize(Width, Height, Fill);
  Surface.TakeDirty();
  return Surface;
}

TRect DirtyUnion(TSurface& Surface) {
  TRect All;
  for (const TRect& Area : Surface.TakeDirty())
    All = All.Union(Area);
  return All;
}

TEST(FontDrawing, WritesOnlyInsideTheClipAndMarksWhatChanged) {
  constexpr int32_t X = 4, Y = 6, Cell = 16;
  struct TCase {
    TRect Clip;
    bool Inked;
  };
  const TCase Cases[] = {
      {{0, 0, 120, 40}, true},      // the whole surface
      {{20, 10, 50, 18}, true},     // a window through the middle of the text
      {{-30, -30, 40, 100}, true},  // reaching past the surface's edges
      {{60, 0, 200, 40}, true},     // the tail of the text only
      {{0, 0, 120, Y}, false},      // above the text cell
      {{30, 0, 30, 40}, false},     // empty
  };
  for (const auto& [Clip, Inked] : Cases) {
    SCOPED_TRACE(testing::Message()
                 << Clip.Left << "," << Clip.Top << "," << Clip.Right << "," << Clip.Bottom);
    const TSurface Before = Blank(120, 40, clWhite);
    TSurface Surface = Before;
    Fonts().Draw(Surface, X, Y, Clip, Font(-14), "Bubble Sort", clBlack);
    const TChanges Changes = Compare(Before, Surface);
    const TRect Dirty = DirtyUnion(Surface);
    EXPECT_TRUE(Inside(Changes.Box, Clip.Intersect(Surface.Bounds())));
    EXPECT_TRUE(Inside(Changes.Box, RectOfSize(X, Y, 120, Cell)));
    EXPECT_TRUE(Inside(Changes.Box, Dirty));
    EXPECT_TRUE(Inside(Dirty, Clip.Intersect(Surface.Bounds())));
    EXPECT_EQ(Changes.Count > 0, Inked);
    if (Inked) {
      EXPECT_LT(Changes.Darkest, 0x60);
    }
  }
}

// Glyphs sit on the baseline, which is the cell's ascent (13 pixels at em 14) below the top.
TEST(FontDrawing, GlyphsSitOnTheBaselineInsideTheCell) {
  constexpr int32_t Y = 3, Baseline = Y + 13, Cell = 16;
  struct TCase {
    const char* Text;
    int32_t LowestRowFrom;  // the range that the text's lowest inked row lies in
    int32_t LowestRowTo;
  };
  const TCase Cases[] = {{"0", Baseline - 1, Baseline},
                         {"xH", Baseline - 1, Baseline},
                         {"gjpq", Baseline + 1, Y + Cell - 1}};
  for (const auto& [Text, From, To] : Cases) {
    SCOPED_TRACE(Text);
    const TSurface Before = Blank(40, 30, clWhite);
    TSurface Surface = Before;
    Fonts().Draw(Surface, 2, Y, Surface.Bounds(), Font(-14), Text, clBlack);
    const TChanges Changes = Compare(Before, Surface);
    ASSERT_GT(Changes.Count, 0);
    EXPECT_GE(Changes.Box.Top, Y);
    EXPECT_GE(Changes.Box.Bottom - 1, From);
    EXPECT_LE(Changes.Box.Bottom - 1, To);
  }
}

// Each changed pixel lies between background and text colour, at the same fraction of the way
// in every channel; fully covered pixels take the text colour exactly, edges lie in between.
TEST(FontDrawing, BlendsTheColourByCoverage) {
  struct TCase {
    TPixel Text;
    TPixel Background;
  };
  const TCase Cases[] = {
      {clBlack, clWhite}, {clWhite, clBlack}, {clRed, clWhite}, {0x336699, 0xCCAA00}};
  for (const auto& [Text, Background] : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << Text << " on " << Background);
    TSurface Surface = Blank(100, 20, Background);
    Fonts().Draw(Surface, 1, 1, Surface.Bounds(), Font(-14), "Bubble Sort", Text);
    int Exact = 0, Partial = 0, Changed = 0;
    for (int32_t Y = 0; Y < Surface.Height(); ++Y)
      for (int32_t X = 0; X < Surface.Width(); ++X) {
        const TPixel P = Surface.Pixel(X, Y);
        if (P == Background) continue;
        ++Changed;
        Exact += P == Text;
        Partial += P != Text;
        // The green channel differs in every case; it gives the fraction to expect elsewhere.
        const auto Channel = [](TPixel V, int Shift) {
          return static_cast<int>((V >> Shift) & 0xFF);
        };
        const double T = double(Channel(P, 8) - Channel(Background, 8)) /
                         (Channel(Text, 8) - Channel(Background, 8));
        for (int Shift : {0, 16}) {
          const double Expected =
              Channel(Background, Shift) + T * (Channel(Text, Shift) - Channel(Background, Shift));
          EXPECT_NEAR(Channel(P, Shift), Expected, 2.0) << X << "," << Y;
        }
      }
    EXPECT_GT(Exact, 0);
    EXPECT_GT(Partial, 0);
  }
}

// Sizes share files but not glyphs: drawing at one size between two draws at another leaves
// the second draw identical to the first.
TEST(FontDrawing, CachedGlyphsKeepTheirSize) {
  const auto DrawAt = [](int32_t Height) {
    TSurface Surface = Blank(100, 24, clWhite);
    Fonts().Draw(Surface, 0, 0, Surface.Bounds(), Font(Height), "Quick Sort", clBlack);
    return std::vector<TPixel>(Surface.Data(), Surface.Data() + 100 * 24);
  };
  const std::vector<TPixel> First = DrawAt(-14);
  const std::vector<TPixel> Smaller = DrawAt(-11);
  EXPECT_NE(Smaller, First);
  EXPECT_EQ(DrawAt(-14), First);
}

TEST(FontDrawing, UnknownFamilyStillDraws) {
  const TFontSpec Missing = Font(-14, "Korvenel No Such Family");
  const TTextExtent Extent = Fonts().Measure(Missing, "Start Sorting");
  EXPECT_GE(Extent.Height, 14);
  EXPECT_LE(Extent.Height, 28);
  EXPECT_GT(Extent.Width, 0);
  const TSurface Before = Blank(120, 30, clWhite);
  TSurface Surface = Before;
  Fonts().Draw(Surface, 2, 2, Surface.Bounds(), Missing, "Start Sorting", clBlack);
  EXPECT_LT(Compare(Before, Surface).Darkest, 0x60);
}

// Engines made while FONTCONFIG_FILE names a generated configuration.
class FontFallback : public testing::Test {
 protected:
  void SetUp() override {
    FDir =
        std::filesystem::path(testing::TempDir()) / ("korvenel-fonts-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  std::unique_ptr<TFontEngine> EngineWith(const std::string& Body) {
    const std::filesystem::path File = FDir / "fonts.conf";
    std::ofstream(File) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                        << "<cachedir>" << (FDir / "cache").string() << "</cachedir>\n"
                        << Body << "</fontconfig>\n";
    const char* Old = std::getenv("FONTCONFIG_FILE");
    const std::optional<std::string> Saved = Old ? std::optional<std::string>(Old) : std::nullopt;
    setenv("FONTCONFIG_FILE", File.c_str(), 1);
    std::unique_ptr<TFontEngine> Engine = MakeFreeTypeFonts();
    if (Saved)
      setenv("FONTCONFIG_FILE", Saved->c_str(), 1);
    else
      unsetenv("FONTCONFIG_FILE");
    return Engine;
  }

  std::filesystem::path FDir;
};

TEST_F(FontFallback, WithoutLiberationAnotherFontDraws) {
  auto Engine = EngineWith(
      "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
      "<selectfont><rejectfont><glob>*Liberation*</glob></rejectfont></selectfont>\n");
  const std::string Text = "Bubble Sort, Selection Sort, Quick Sort";
  const TTextExtent Extent = Engine->Measure(Font(-14), Text);
  EXPECT_GE(Extent.Height, 14);
  EXPECT_LE(Extent.Height, 28);
  // Another face measures differently; equal widths would mean Liberation was still found.
  EXPECT_NE(Extent.Width, WidthOf(Fonts(), Font(-14), Text));
  const TSurface Before = Blank(300, 30, clWhite);
  TSurface Surface = Before;
  Engine->Draw(Surface, 2, 2, Surface.Bounds(), Font(-14), Text, clBlack);
  EXPECT_LT(Compare(Before, Surface).Darkest, 0x60);
}

TEST_F(FontFallback, WithNoFontsAtAllMeasuresAndDrawsNothing) {
  auto Engine = EngineWith("");
  for (const auto& [Height, Cell] : EmHeights)
    EXPECT_EQ(Engine->Measure(Font(Height), "0").Height, Cell) << Height;
  EXPECT_GT(WidthOf(*Engine, Font(-14), "Bubble Sort"), WidthOf(*Engine, Font(-14), "Bubble"));
  const TSurface Before = Blank(100, 30, clWhite);
  TSurface Surface = Before;
  Engine->Draw(Surface, 2, 2, Surface.Bounds(), Font(-14), "Bubble Sort", clBlack);
  EXPECT_EQ(Compare(Before, Surface).Count, 0);
  EXPECT_FALSE(Surface.HasDirty());
}

}  // namespace
}  // namespace korvenel
