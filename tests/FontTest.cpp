#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/freetype/FreeTypeFonts.h"
#include "platform/graphics/BuiltinFace.h"
#include "platform/graphics/Font.h"

namespace korvenel {
namespace {

// The engine under test, one for the whole program, as the X11 display makes one for its
// windows.
TFontEngine& Fonts() {
  static const std::unique_ptr<TFontEngine> engine = MakeFreeTypeFonts();
  return *engine;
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
    for (const char* text : {"0", "", "gjpqy", "\xC3\x84\xC3\x89"})
      EXPECT_EQ(Fonts().Measure(Font(Height), text).Height, Cell) << text;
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
  const TCase cases[] = {{13, 11, 13}, {14, 12, 14}, {16, 14, 16}, {17, 14, 16}, {18, 15, 18}};
  for (const auto& [Cell, Em, Measured] : cases) {
    SCOPED_TRACE(Cell);
    const TTextExtent byCell = Fonts().Measure(Font(Cell), "Selection Sort");
    const TTextExtent byEm = Fonts().Measure(Font(-Em), "Selection Sort");
    EXPECT_EQ(byCell.Height, Measured);
    EXPECT_EQ(byCell.Width, byEm.Width);
    EXPECT_EQ(byCell.Height, byEm.Height);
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
  const TCase cases[] = {{-14, "Bubble Sort", 70},    {-14, "Selection Sort", 83},
                         {-14, "Quick Sort", 61},     {-11, "Bubble Sort", 57},
                         {-11, "Selection Sort", 67}, {-11, "Quick Sort", 50}};
  for (const auto& [Height, Text, Design] : cases) {
    SCOPED_TRACE(std::string(Text) + " at " + std::to_string(Height));
    EXPECT_NEAR(WidthOf(Fonts(), Font(Height), Text), Design, Design / 10);
  }
}

// As with GDI's default, advances are whole pixels per glyph and pairs are not kerned, so a
// text is exactly as wide as its characters one by one.
TEST(FontMetrics, WidthIsTheSumOfWholePixelAdvances) {
  for (const char* text : {"AV", "To", "LT", "Wa", "Bubble Sort", "Start Sorting"}) {
    SCOPED_TRACE(text);
    int32_t sum = 0;
    for (const char* c = text; *c; ++c)
      sum += WidthOf(Fonts(), Font(-14), std::string(1, *c));
    EXPECT_EQ(WidthOf(Fonts(), Font(-14), text), sum);
  }
  EXPECT_EQ(WidthOf(Fonts(), Font(-14), ""), 0);
}

TEST(FontMetrics, WindowsDialogFacesShareTheMetricCompatibleFamily) {
  const std::string text = "Bubble Sort, Selection Sort, Quick Sort";
  const TTextExtent liberation = Fonts().Measure(Font(-14, "Liberation Sans"), text);
  for (const char* name :
       {"MS Sans Serif", "ms sans serif", "MS Shell Dlg", "Microsoft Sans Serif"}) {
    SCOPED_TRACE(name);
    const TTextExtent extent = Fonts().Measure(Font(-14, name), text);
    EXPECT_EQ(extent.Width, liberation.Width);
    EXPECT_EQ(extent.Height, liberation.Height);
  }
}

TEST(FontMetrics, TextIsDecodedAsUtf8) {
  struct TCase {
    const char* Text;
    const char* Same;  // a text of the same width
  };
  // In Arial's metrics e, é and the euro sign share one advance; the replacement character
  // and an unmapped one both show the missing-glyph box.
  const TCase cases[] = {
      {"\xC3\xA9", "e"},                         // two bytes, one glyph
      {"\xE2\x82\xAC", "e"},                     // three bytes, one glyph
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD"},      // four bytes, one (missing) glyph
      {"a\377b", "a\357\277\275b"},              // a stray byte is one replacement character
      {"\303A", "\357\277\275A"},                // a cut sequence keeps the byte that cut it
      {"\xE2\x82", "\xEF\xBF\xBD"},              // a truncated end is one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form: C0 is never a lead
  };
  for (const auto& [Text, Same] : cases) {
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
  TChanges changes;
  for (int32_t y = 0; y < After.Height(); ++y)
    for (int32_t x = 0; x < After.Width(); ++x) {
      const TPixel p = After.Pixel(x, y);
      if (p == Before.Pixel(x, y)) continue;
      ++changes.Count;
      changes.Box = changes.Box.Union(RectOfSize(x, y, 1, 1));
      for (int shift = 0; shift <= 16; shift += 8)
        changes.Darkest = std::min(changes.Darkest, static_cast<int>((p >> shift) & 0xFF));
    }
  return changes;
}

bool Inside(const TRect& Inner, const TRect& Outer) {
  return Outer.Union(Inner) == Outer;
}

TSurface Blank(int32_t Width, int32_t Height, TPixel Fill) {
  TSurface surface;
  surface.Resize(Width, Height, Fill);
  surface.Dirty().Clear();
  return surface;
}

TRect DirtyUnion(TSurface& Surface) {
  const TRect all = Surface.Dirty().Bounds();
  Surface.Dirty().Clear();
  return all;
}

TEST(FontDrawing, WritesOnlyInsideTheClipAndMarksWhatChanged) {
  constexpr int32_t x = 4, y = 6, cell = 16;
  struct TCase {
    TRect Clip;
    bool Inked;
  };
  const TCase cases[] = {
      {{0, 0, 120, 40}, true},      // the whole surface
      {{20, 10, 50, 18}, true},     // a window through the middle of the text
      {{-30, -30, 40, 100}, true},  // reaching past the surface's edges
      {{60, 0, 200, 40}, true},     // the tail of the text only
      {{0, 0, 120, y}, false},      // above the text cell
      {{30, 0, 30, 40}, false},     // empty
  };
  for (const auto& [Clip, Inked] : cases) {
    SCOPED_TRACE(testing::Message()
                 << Clip.Left << "," << Clip.Top << "," << Clip.Right << "," << Clip.Bottom);
    const TSurface before = Blank(120, 40, clWhite);
    TSurface surface = before;
    Fonts().Draw(surface, x, y, Clip, Font(-14), "Bubble Sort", clBlack);
    const TChanges changes = Compare(before, surface);
    const TRect dirty = DirtyUnion(surface);
    EXPECT_TRUE(Inside(changes.Box, Clip.Intersect(surface.Bounds())));
    EXPECT_TRUE(Inside(changes.Box, RectOfSize(x, y, 120, cell)));
    EXPECT_TRUE(Inside(changes.Box, dirty));
    EXPECT_TRUE(Inside(dirty, Clip.Intersect(surface.Bounds())));
    EXPECT_EQ(changes.Count > 0, Inked);
    if (Inked) {
      EXPECT_LT(changes.Darkest, 0x60);
    }
  }
}

// Glyphs sit on the baseline, which is the cell's ascent (13 pixels at em 14) below the top.
TEST(FontDrawing, GlyphsSitOnTheBaselineInsideTheCell) {
  constexpr int32_t y = 3, baseline = y + 13, cell = 16;
  struct TCase {
    const char* Text;
    int32_t LowestRowFrom;  // the range that the text's lowest inked row lies in
    int32_t LowestRowTo;
  };
  const TCase cases[] = {{"0", baseline - 1, baseline},
                         {"xH", baseline - 1, baseline},
                         {"gjpq", baseline + 1, y + cell - 1}};
  for (const auto& [Text, From, To] : cases) {
    SCOPED_TRACE(Text);
    const TSurface before = Blank(40, 30, clWhite);
    TSurface surface = before;
    Fonts().Draw(surface, 2, y, surface.Bounds(), Font(-14), Text, clBlack);
    const TChanges changes = Compare(before, surface);
    ASSERT_GT(changes.Count, 0);
    EXPECT_GE(changes.Box.Top, y);
    EXPECT_GE(changes.Box.Bottom - 1, From);
    EXPECT_LE(changes.Box.Bottom - 1, To);
  }
}

// Each changed pixel lies between background and text colour, at the same fraction of the way
// in every channel; fully covered pixels take the text colour exactly, edges lie in between.
TEST(FontDrawing, BlendsTheColourByCoverage) {
  struct TCase {
    TPixel Text;
    TPixel Background;
  };
  const TCase cases[] = {
      {clBlack, clWhite}, {clWhite, clBlack}, {clRed, clWhite}, {0x336699, 0xCCAA00}};
  for (const auto& [Text, Background] : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << Text << " on " << Background);
    TSurface surface = Blank(100, 20, Background);
    Fonts().Draw(surface, 1, 1, surface.Bounds(), Font(-14), "Bubble Sort", Text);
    int exact = 0, partial = 0, changed = 0;
    for (int32_t y = 0; y < surface.Height(); ++y)
      for (int32_t x = 0; x < surface.Width(); ++x) {
        const TPixel p = surface.Pixel(x, y);
        if (p == Background) continue;
        ++changed;
        exact += p == Text;
        partial += p != Text;
        // The green channel differs in every case; it gives the fraction to expect elsewhere.
        const auto channel = [](TPixel V, int Shift) {
          return static_cast<int>((V >> Shift) & 0xFF);
        };
        const double t = double(channel(p, 8) - channel(Background, 8)) /
                         (channel(Text, 8) - channel(Background, 8));
        for (int shift : {0, 16}) {
          const double expected =
              channel(Background, shift) + t * (channel(Text, shift) - channel(Background, shift));
          EXPECT_NEAR(channel(p, shift), expected, 2.0) << x << "," << y;
        }
      }
    EXPECT_GT(exact, 0);
    EXPECT_GT(partial, 0);
  }
}

// Sizes share files but not glyphs: drawing at one size between two draws at another leaves
// the second draw identical to the first.
TEST(FontDrawing, CachedGlyphsKeepTheirSize) {
  const auto drawAt = [](int32_t Height) {
    TSurface surface = Blank(100, 24, clWhite);
    Fonts().Draw(surface, 0, 0, surface.Bounds(), Font(Height), "Quick Sort", clBlack);
    return std::vector<TPixel>(surface.Data(), surface.Data() + 100 * 24);
  };
  const std::vector<TPixel> first = drawAt(-14);
  const std::vector<TPixel> smaller = drawAt(-11);
  EXPECT_NE(smaller, first);
  EXPECT_EQ(drawAt(-14), first);
}

TEST(FontDrawing, UnknownFamilyStillDraws) {
  const TFontSpec missing = Font(-14, "Korvenel No Such Family");
  const TTextExtent extent = Fonts().Measure(missing, "Start Sorting");
  EXPECT_GE(extent.Height, 14);
  EXPECT_LE(extent.Height, 28);
  EXPECT_GT(extent.Width, 0);
  const TSurface before = Blank(120, 30, clWhite);
  TSurface surface = before;
  Fonts().Draw(surface, 2, 2, surface.Bounds(), missing, "Start Sorting", clBlack);
  EXPECT_LT(Compare(before, surface).Darkest, 0x60);
}

// Engines made while FONTCONFIG_FILE names a generated configuration.
class FontFallbackTest : public testing::Test {
 protected:
  void SetUp() override {
    FDir =
        std::filesystem::path(testing::TempDir()) / ("korvenel-fonts-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

 public:
  std::unique_ptr<TFontEngine> EngineWith(const std::string& Body) {
    const std::filesystem::path file = FDir / "fonts.conf";
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                        << "<cachedir>" << (FDir / "cache").string() << "</cachedir>\n"
                        << Body << "</fontconfig>\n";
    const char* old = std::getenv("FONTCONFIG_FILE");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
    std::unique_ptr<TFontEngine> engine = MakeFreeTypeFonts();
    if (saved)
      setenv("FONTCONFIG_FILE", saved->c_str(), 1);
    else
      unsetenv("FONTCONFIG_FILE");
    return engine;
  }

  std::filesystem::path FDir;
};

TEST_F(FontFallbackTest, WithoutLiberationAnotherFontDraws) {
  auto engine = EngineWith(
      "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
      "<selectfont><rejectfont><glob>*Liberation*</glob></rejectfont></selectfont>\n");
  const std::string text = "Bubble Sort, Selection Sort, Quick Sort";
  const TTextExtent extent = engine->Measure(Font(-14), text);
  EXPECT_GE(extent.Height, 14);
  EXPECT_LE(extent.Height, 28);
  // Another face measures differently; equal widths would mean Liberation was still found.
  EXPECT_NE(extent.Width, WidthOf(Fonts(), Font(-14), text));
  const TSurface before = Blank(300, 30, clWhite);
  TSurface surface = before;
  engine->Draw(surface, 2, 2, surface.Bounds(), Font(-14), text, clBlack);
  EXPECT_LT(Compare(before, surface).Darkest, 0x60);
}

// Setups in which fontconfig gives no font file that opens: each yields the body of a
// configuration, preparing what it names in Dir.
struct TFontlessSetup {
  const char* Name;
  std::function<std::string(const std::filesystem::path& Dir, FontFallbackTest& Test)> Prepare;
};

// A font file of the system's, to copy: the metric-compatible face the other tests rely on.
std::filesystem::path SystemFontFile() {
  for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/fonts"))
    if (entry.path().filename() == "LiberationSans-Regular.ttf") return entry.path();
  return {};
}

const TFontlessSetup FontlessSetups[] = {
    {"NoFontsConfigured",
     [](const std::filesystem::path&, FontFallbackTest&) { return std::string(); }},
    // A cache still lists a font whose file has gone: the folder's time is put back after the
    // deletion, so that fontconfig trusts the cache, as it does when files vanish unnoticed.
    {"CacheNamesADeletedFont",
     [](const std::filesystem::path& Dir, FontFallbackTest& Test) {
       const std::filesystem::path source = SystemFontFile();
       EXPECT_FALSE(source.empty()) << "no Liberation Sans to copy";
       const std::filesystem::path folder = Dir / "fonts";
       std::filesystem::create_directories(folder);
       std::filesystem::copy_file(source, folder / source.filename());
       const std::string body = "<dir>" + folder.string() + "</dir>\n";
       // The first engine reads the folder and writes the cache; its font is there.
       EXPECT_EQ(Test.EngineWith(body)->Measure(Font(-14), "Bubble Sort").Width,
                 WidthOf(Fonts(), Font(-14), "Bubble Sort"));
       const auto time = std::filesystem::last_write_time(folder);
       std::filesystem::remove(folder / source.filename());
       std::filesystem::last_write_time(folder, time);
       return body;
     }},
};

// No font at all: the engine still measures cells of Arial's proportions, so the layout fits
// as with the font, and draws the built-in face on the baseline, saying once on standard
// error which font it lacked.
TEST_F(FontFallbackTest, WithoutAnyUsableFontDrawsTheBuiltinFace) {
  for (const TFontlessSetup& setup : FontlessSetups) {
    SCOPED_TRACE(setup.Name);
    const std::filesystem::path dir = FDir / setup.Name;
    std::filesystem::create_directories(dir);
    const std::string body = setup.Prepare(dir, *this);
    ::testing::internal::CaptureStderr();
    auto engine = EngineWith(body);
    for (const auto& [Height, Cell] : EmHeights)
      EXPECT_EQ(engine->Measure(Font(Height), "0").Height, Cell) << Height;
    EXPECT_GT(WidthOf(*engine, Font(-14), "Bubble Sort"), WidthOf(*engine, Font(-14), "Bubble"));

    // "H" at em 14, whose capitals are 10 pixels high: the design at its own size, standing
    // on the baseline 13 pixels below the cell's top.
    constexpr int32_t x = 3, y = 2, baseline = y + 13;
    TSurface surface = Blank(40, 30, clWhite);
    engine->Draw(surface, x, y, surface.Bounds(), Font(-14), "H", clBlack);
    const TBitmapGlyph glyph = BuiltinGlyph(U'H', 1);
    TSurface expected = Blank(40, 30, clWhite);
    for (int32_t row = 0; row < glyph.Rows; ++row)
      for (int32_t column = 0; column < glyph.Width; ++column)
        if (glyph.Coverage[static_cast<size_t>(row) * glyph.Width + column] != 0)
          expected.Row(baseline - glyph.Top + row)[x + column] = clBlack;
    EXPECT_EQ(std::vector<TPixel>(surface.Data(), surface.Data() + 40 * 30),
              std::vector<TPixel>(expected.Data(), expected.Data() + 40 * 30));

    // A caption in black, inside its cell and its advance, and marked as changed.
    const TSurface before = Blank(120, 30, clWhite);
    surface = before;
    engine->Draw(surface, 2, 2, surface.Bounds(), Font(-11), "Selection Sort", clBlack);
    const TChanges changes = Compare(before, surface);
    EXPECT_GT(changes.Count, 50);
    EXPECT_EQ(changes.Darkest, 0);
    EXPECT_TRUE(
        Inside(changes.Box, RectOfSize(2, 2, WidthOf(*engine, Font(-11), "Selection Sort"), 13)));
    EXPECT_TRUE(Inside(changes.Box, DirtyUnion(surface)));

    // Other sizes and names say nothing more.
    engine->Measure(Font(-20, "Korvenel No Such Family"), "Quick Sort");
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.substr(0, report.find('\n') + 1),
              std::string("korvenel: no font for \"MS Sans Serif\": ") +
                  (setup.Name == std::string("NoFontsConfigured")
                       ? "fontconfig lists none"
                       : "none of the 1 fonts that fontconfig lists can be opened") +
                  "; text is drawn in the built-in face\n");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  }
}

}  // namespace
}  // namespace korvenel
