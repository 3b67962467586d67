#include "platform/x11/X11Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvenel {
namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;
// Larger requests are drawn at this em; nothing on a screen needs more.
constexpr int32_t MaxEm = 1000;
// A height of 0 asks for the default size.
constexpr int32_t DefaultEm = 11;

// A font's vertical extent in its own units. The defaults are Arial's proportions, which
// stand in when no font file can be opened at all.
struct TFaceMetrics {
  int64_t UnitsPerEm = 2048;
  int64_t Ascent = 1854;
  int64_t Descent = 434;
};

// The text cell at one pixel size, both parts rounded up to whole pixels as Windows does.
struct TCell {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height() const { return Ascent + Descent; }
};

int32_t CeilDiv(int64_t Value, int64_t Divisor) {
  return static_cast<int32_t>((Value + Divisor - 1) / Divisor);
}

TCell CellAt(const TFaceMetrics& Metrics, int32_t Em) {
  return {CeilDiv(Metrics.Ascent * Em, Metrics.UnitsPerEm),
          CeilDiv(Metrics.Descent * Em, Metrics.UnitsPerEm)};
}

// A negative height is the em itself; a positive one is a cell height, met by the largest em
// whose cell fits in it (or em 1).
int32_t EmFor(const TFaceMetrics& Metrics, int32_t Height) {
  if (Height == 0) return DefaultEm;
  if (Height < 0) return -std::max(Height, -MaxEm);
  const int64_t Unrounded =
      int64_t{Height} * Metrics.UnitsPerEm / (Metrics.Ascent + Metrics.Descent);
  auto Em = static_cast<int32_t>(std::clamp<int64_t>(Unrounded, 1, MaxEm));
  // A cell is never less than its unrounded extent, so only rounding can make it too tall.
  while (Em > 1 && CellAt(Metrics, Em).Height() > Height)
    --Em;
  return Em;
}

// Windows places text by the OS/2 table's ascent and descent; fonts without one use the
// horizontal header's.
TFaceMetrics MetricsOf(FT_Face Face) {
  TFaceMetrics Metrics;
  Metrics.UnitsPerEm = Face->units_per_EM;
  Metrics.Ascent = Face->ascender;
  Metrics.Descent = -Face->descender;
  const auto* Os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2));
  if (Os2 && Os2->version != 0xFFFF && Os2->usWinAscent + Os2->usWinDescent > 0) {
    Metrics.Ascent = Os2->usWinAscent;
    Metrics.Descent = Os2->usWinDescent;
  }
  if (Metrics.UnitsPerEm <= 0 || Metrics.Ascent < 0 || Metrics.Descent < 0 ||
      Metrics.Ascent + Metrics.Descent <= 0)
    return TFaceMetrics{};
  return Metrics;
}

// A font file that FreeType opens as a scalable face. An empty Path stands for no font.
struct TFontFile {
  std::string Path;
  int Index = 0;
  TFaceMetrics Metrics;
};

std::optional<TFontFile> Probe(FT_Library Library, const std::string& Path, int Index) {
  FT_Face Face = nullptr;
  if (!Library || FT_New_Face(Library, Path.c_str(), Index, &Face) != 0) return std::nullopt;
  std::optional<TFontFile> File;
  if (FT_IS_SCALABLE(Face)) File = TFontFile{Path, Index, MetricsOf(Face)};
  FT_Done_Face(Face);
  return File;
}

// One glyph as drawn: its advance and its anti-aliased coverage, 0 to 255 per pixel.
struct TGlyph {
  int32_t Advance = 0;
  int32_t Left = 0;  // from the pen position to the bitmap's left column
  int32_t Top = 0;   // from the baseline up to the bitmap's top row
  int32_t Width = 0;
  int32_t Rows = 0;
  std::vector<uint8_t> Coverage;
};

uint8_t CoverageAt(const FT_Bitmap& Bitmap, const unsigned char* Row, unsigned X) {
  if (Bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (Row[X >> 3] >> (7 - (X & 7))) & 1 ? 255 : 0;
  if (Bitmap.num_grays == 256 || Bitmap.num_grays < 2) return Row[X];
  return static_cast<uint8_t>(Row[X] * 255 / (Bitmap.num_grays - 1));
}

// Copies a grey or one-bit bitmap; other kinds (colour, subpixel) leave the glyph blank.
void CopyBitmap(const FT_Bitmap& Bitmap, TGlyph& Glyph) {
  if (Bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && Bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return;
  Glyph.Width = static_cast<int32_t>(Bitmap.width);
  Glyph.Rows = static_cast<int32_t>(Bitmap.rows);
  Glyph.Coverage.resize(static_cast<size_t>(Glyph.Width) * Glyph.Rows);
  // A negative pitch means the rows are stored bottom up.
  const unsigned char* Row = Bitmap.buffer;
  if (Bitmap.pitch < 0) Row -= static_cast<ptrdiff_t>(Bitmap.pitch) * (Glyph.Rows - 1);
  for (int32_t Y = 0; Y < Glyph.Rows; ++Y, Row += Bitmap.pitch) {
    uint8_t* Out = &Glyph.Coverage[static_cast<size_t>(Y) * Glyph.Width];
    for (unsigned X = 0; X < Bitmap.width; ++X)
      Out[X] = CoverageAt(Bitmap, Row, X);
  }
}

// A face set to one pixel size, with the glyphs drawn so far. Without a face it still gives
// the cell of its metrics and an advance of half an em per character, and draws nothing.
class TSizedFace {
 public:
  TSizedFace(FT_Face Face, const TFaceMetrics& Metrics, int32_t Em)
      : FFace(Face), FEm(Em), FCell(CellAt(Metrics, Em)) {}
  ~TSizedFace() {
    if (FFace) FT_Done_Face(FFace);
  }
  TSizedFace(const TSizedFace&) = delete;
  TSizedFace& operator=(const TSizedFace&) = delete;

  const TCell& Cell() const { return FCell; }
  const TGlyph& Glyph(char32_t Code) {
    auto It = FGlyphs.find(Code);
    if (It == FGlyphs.end()) It = FGlyphs.emplace(Code, Load(Code)).first;
    return It->second;
  }

 private:
  // Loaded with the font's own hinting, which makes each advance whole pixels as GDI's are;
  // pairs are not kerned.
  TGlyph Load(char32_t Code) {
    TGlyph Glyph;
    if (!FFace) {
      Glyph.Advance = (FEm + 1) / 2;
      return Glyph;
    }
    const FT_UInt Index = FT_Get_Char_Index(FFace, Code);
    if (FT_Load_Glyph(FFace, Index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return Glyph;
    FT_GlyphSlot Slot = FFace->glyph;
    Glyph.Advance = static_cast<int32_t>((Slot->advance.x + 32) >> 6);
    if (Slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(Slot, FT_RENDER_MODE_NORMAL) != 0)
      return Glyph;
    CopyBitmap(Slot->bitmap, Glyph);
    Glyph.Left = Slot->bitmap_left;
    Glyph.Top = Slot->bitmap_top;
    return Glyph;
  }

  FT_Face FFace;
  int32_t FEm;
  TCell FCell;
  std::unordered_map<char32_t, TGlyph> FGlyphs;
};

// Decodes the code point at Text[Pos] and moves Pos past it. A malformed sequence yields one
// replacement character and leaves the byte that broke it to be read next.
char32_t NextCodePoint(std::string_view Text, size_t& Pos) {
  const auto Lead = static_cast<unsigned char>(Text[Pos++]);
  if (Lead < 0x80) return Lead;
  int Extra = 0;
  char32_t Code = 0;
  char32_t Least = 0;
  if ((Lead & 0xE0) == 0xC0) {
    Extra = 1, Code = Lead & 0x1F, Least = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Extra = 2, Code = Lead & 0x0F, Least = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Extra = 3, Code = Lead & 0x07, Least = 0x10000;
  } else {
    return ReplacementCharacter;
  }
  for (int K = 0; K < Extra; ++K) {
    if (Pos >= Text.size() || (static_cast<unsigned char>(Text[Pos]) & 0xC0) != 0x80)
      return ReplacementCharacter;
    Code = (Code << 6) | (static_cast<unsigned char>(Text[Pos++]) & 0x3F);
  }
  const bool Surrogate = Code >= 0xD800 && Code <= 0xDFFF;
  return Code < Least || Code > 0x10FFFF || Surrogate ? ReplacementCharacter : Code;
}

template <typename TVisit>
void ForEachCodePoint(std::string_view Text, TVisit Visit) {
  for (size_t Pos = 0; Pos < Text.size();)
    Visit(NextCodePoint(Text, Pos));
}

uint32_t BlendChannel(uint32_t Under, uint32_t Over, uint32_t Alpha) {
  return (Over * Alpha + Under * (255 - Alpha) + 127) / 255;
}

TPixel Blend(TPixel Under, TPixel Over, uint8_t Alpha) {
  TPixel Result = 0;
  for (int Shift = 0; Shift <= 16; Shift += 8)
    Result |= BlendChannel((Under >> Shift) & 0xFF, (Over >> Shift) & 0xFF, Alpha) << Shift;
  return Result;
}

// Blends one glyph's bitmap, placed with its top-left at (Left, Top), inside Area; returns
// the part of Area that it covered.
TRect Blit(TSurface& Surface, const TRect& Area, int32_t Left, int32_t Top, const TGlyph& Glyph,
           TPixel Color) {
  const TRect Box = RectOfSize(Left, Top, Glyph.Width, Glyph.Rows).Intersect(Area);
  for (int32_t Y = Box.Top; Y < Box.Bottom; ++Y) {
    const uint8_t* Coverage = Glyph.Coverage.data() + static_cast<size_t>(Y - Top) * Glyph.Width;
    TPixel* Row = Surface.Row(Y);
    for (int32_t X = Box.Left; X < Box.Right; ++X) {
      const uint8_t Alpha = Coverage[X - Left];
      if (Alpha != 0) Row[X] = Blend(Row[X], Color, Alpha);
    }
  }
  return Box;
}

std::string Lowercase(std::string Text) {
  for (char& C : Text)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

// The families to ask fontconfig for, best first. The Windows dialog faces, which Linux does
// not have, go to Liberation Sans, whose metrics are Arial's, before any generic sans.
std::vector<std::string> FamiliesFor(const std::string& Name) {
  const std::string Key = Lowercase(Name);
  if (Key == "ms sans serif" || Key == "ms shell dlg" || Key == "microsoft sans serif")
    return {"Liberation Sans", "sans-serif"};
  return {Name};
}

class TFreeTypeFonts : public TFontEngine {
 public:
  TFreeTypeFonts() {
    if (FT_Init_FreeType(&FLibrary) != 0) FLibrary = nullptr;
    FConfig = FcInitLoadConfigAndFonts();
  }
  ~TFreeTypeFonts() override {
    FBySpec.clear();
    FFaces.clear();
    if (FLibrary) FT_Done_FreeType(FLibrary);
    if (FConfig) FcConfigDestroy(FConfig);
  }
  TFreeTypeFonts(const TFreeTypeFonts&) = delete;
  TFreeTypeFonts& operator=(const TFreeTypeFonts&) = delete;

  TTextExtent Measure(const TFontSpec& Font, std::string_view Text) override {
    TSizedFace& Face = FaceFor(Font);
    TTextExtent Extent{0, Face.Cell().Height()};
    ForEachCodePoint(Text, [&](char32_t Code) { Extent.Width += Face.Glyph(Code).Advance; });
    return Extent;
  }

  // Bold and italic choose the face; underline and strike-out are not drawn.
  void Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip, const TFontSpec& Font,
            std::string_view Text, TPixel Color) override {
    const TRect Area = Clip.Intersect(Surface.Bounds());
    if (Area.IsEmpty()) return;
    TSizedFace& Face = FaceFor(Font);
    const int32_t Baseline = Y + Face.Cell().Ascent;
    int32_t Pen = X;
    TRect Changed;
    ForEachCodePoint(Text, [&](char32_t Code) {
      const TGlyph& Glyph = Face.Glyph(Code);
      Changed = Changed.Union(
          Blit(Surface, Area, Pen + Glyph.Left, Baseline - Glyph.Top, Glyph, Color & 0xFFFFFF));
      Pen += Glyph.Advance;
    });
    Surface.MarkDirty(Changed);
  }

 private:
  using TSpecKey = std::tuple<std::string, int32_t, uint32_t>;
  using TFaceKey = std::tuple<std::string, int, int32_t>;

  TSizedFace& FaceFor(const TFontSpec& Font) {
    TSpecKey Key{Font.Name, Font.Height, Font.Style};
    auto It = FBySpec.find(Key);
    if (It != FBySpec.end()) return *It->second;
    const int32_t PixelSize = EmFor(TFaceMetrics{}, Font.Height);
    std::optional<TFontFile> File = Match(Font, PixelSize);
    if (!File) File = AnyFont();
    TSizedFace& Face = Sized(*File, EmFor(File->Metrics, Font.Height));
    FBySpec.emplace(std::move(Key), &Face);
    return Face;
  }

  // The usual fontconfig lookup: pattern, configured and default substitutions, best match.
  std::optional<TFontFile> Match(const TFontSpec& Font, int32_t PixelSize) {
    FcPattern* Pattern = FConfig ? FcPatternCreate() : nullptr;
    if (!Pattern) return std::nullopt;
    for (const std::string& Family : FamiliesFor(Font.Name))
      FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
    FcPatternAddInteger(Pattern, FC_WEIGHT,
                        Font.Style & fsBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(Pattern, FC_SLANT,
                        Font.Style & fsItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(Pattern, FC_PIXEL_SIZE, PixelSize);
    FcConfigSubstitute(FConfig, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result = FcResultNoMatch;
    FcPattern* Found = FcFontMatch(FConfig, Pattern, &Result);
    FcPatternDestroy(Pattern);
    if (!Found) return std::nullopt;
    std::optional<TFontFile> File = FileOf(Found);
    FcPatternDestroy(Found);
    return File;
  }

  std::optional<TFontFile> FileOf(FcPattern* Font) {
    FcChar8* Path = nullptr;
    int Index = 0;
    if (FcPatternGetString(Font, FC_FILE, 0, &Path) != FcResultMatch) return std::nullopt;
    if (FcPatternGetInteger(Font, FC_INDEX, 0, &Index) != FcResultMatch) Index = 0;
    return Probe(FLibrary, reinterpret_cast<const char*>(Path), Index);
  }

  // When matching fails, the first of all listed fonts (in path order) that opens; when none
  // does, no font. Searched once.
  const TFontFile& AnyFont() {
    if (!FAnyFont) FAnyFont = FirstOpenable(ListedFonts());
    return *FAnyFont;
  }

  TFontFile FirstOpenable(const std::vector<std::pair<std::string, int>>& Fonts) {
    for (const auto& [Path, Index] : Fonts)
      if (std::optional<TFontFile> File = Probe(FLibrary, Path, Index)) return *File;
    return TFontFile{};
  }

  std::vector<std::pair<std::string, int>> ListedFonts() {
    std::vector<std::pair<std::string, int>> Fonts;
    FcPattern* All = FConfig ? FcPatternCreate() : nullptr;
    FcObjectSet* Wanted = All ? FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr) : nullptr;
    FcFontSet* Set = Wanted ? FcFontList(FConfig, All, Wanted) : nullptr;
    for (int I = 0; Set && I < Set->nfont; ++I) {
      FcChar8* Path = nullptr;
      int Index = 0;
      if (FcPatternGetString(Set->fonts[I], FC_FILE, 0, &Path) != FcResultMatch) continue;
      if (FcPatternGetInteger(Set->fonts[I], FC_INDEX, 0, &Index) != FcResultMatch) Index = 0;
      Fonts.emplace_back(reinterpret_cast<const char*>(Path), Index);
    }
    if (Set) FcFontSetDestroy(Set);
    if (Wanted) FcObjectSetDestroy(Wanted);
    if (All) FcPatternDestroy(All);
    std::sort(Fonts.begin(), Fonts.end());
    return Fonts;
  }

  // The face of File at Em, opened once. A file that no longer opens gives a face that only
  // measures.
  TSizedFace& Sized(const TFontFile& File, int32_t Em) {
    TFaceKey Key{File.Path, File.Index, Em};
    auto It = FFaces.find(Key);
    if (It != FFaces.end()) return *It->second;
    auto Made = std::make_unique<TSizedFace>(Open(File, Em), File.Metrics, Em);
    return *FFaces.emplace(std::move(Key), std::move(Made)).first->second;
  }

  FT_Face Open(const TFontFile& File, int32_t Em) {
    FT_Face Face = nullptr;
    if (!FLibrary || File.Path.empty()) return nullptr;
    if (FT_New_Face(FLibrary, File.Path.c_str(), File.Index, &Face) != 0) return nullptr;
    if (FT_Set_Pixel_Sizes(Face, 0, static_cast<FT_UInt>(Em)) == 0) return Face;
    FT_Done_Face(Face);
    return nullptr;
  }

  FT_Library FLibrary = nullptr;
  FcConfig* FConfig = nullptr;
  std::optional<TFontFile> FAnyFont;
  // Faces by file and em, and the face each requested font came to; both grow as new fonts
  // are asked for, which in a program with a handful of fonts stays small.
  std::map<TFaceKey, std::unique_ptr<TSizedFace>> FFaces;
  std::map<TSpecKey, TSizedFace*> FBySpec;
};

}  // namespace

std::unique_ptr<TFontEngine> MakeFreeTypeFonts() {
  return std::make_unique<TFreeTypeFonts>();
}

}  // namespace korvenel
