#include "platform/freetype/FreeTypeFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/UserMessages.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/Glyphs.h"

namespace korvenel {
namespace {

// Windows places text by the OS/2 table's ascent and descent; fonts without one use the
// horizontal header's.
TFaceMetrics MetricsOf(FT_Face Face) {
  TFaceMetrics metrics;
  metrics.UnitsPerEm = Face->units_per_EM;
  metrics.Ascent = Face->ascender;
  metrics.Descent = -Face->descender;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    metrics.Ascent = os2->usWinAscent;
    metrics.Descent = os2->usWinDescent;
  }
  if (metrics.UnitsPerEm <= 0 || metrics.Ascent < 0 || metrics.Descent < 0 ||
      metrics.Ascent + metrics.Descent <= 0)
    return TFaceMetrics{};
  return metrics;
}

// A font file that FreeType opens as a scalable face. An empty Path stands for no font.
struct TFontFile {
  std::string Path;
  int Index = 0;
  TFaceMetrics Metrics;
};

std::optional<TFontFile> Probe(FT_Library Library, const std::string& Path, int Index) {
  FT_Face face = nullptr;
  if (!Library || FT_New_Face(Library, Path.c_str(), Index, &face) != 0) return std::nullopt;
  std::optional<TFontFile> file;
  if (FT_IS_SCALABLE(face)) file = TFontFile{Path, Index, MetricsOf(face)};
  FT_Done_Face(face);
  return file;
}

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
  const unsigned char* row = Bitmap.buffer;
  if (Bitmap.pitch < 0) row -= static_cast<ptrdiff_t>(Bitmap.pitch) * (Glyph.Rows - 1);
  for (int32_t y = 0; y < Glyph.Rows; ++y, row += Bitmap.pitch) {
    uint8_t* out = &Glyph.Coverage[static_cast<size_t>(y) * Glyph.Width];
    for (unsigned x = 0; x < Bitmap.width; ++x)
      out[x] = CoverageAt(Bitmap, row, x);
  }
}

// A face set to one pixel size; without a font file, the built-in face.
class TSizedFace : public TSizedGlyphFont {
 public:
  TSizedFace(FT_Face Face, const TFaceMetrics& Metrics, int32_t Em)
      : TSizedGlyphFont(Metrics, Em), FFace(Face) {}
  ~TSizedFace() override {
    if (FFace) FT_Done_Face(FFace);
  }

  bool IsBuiltin() const { return !FFace; }

 private:
  // Loaded with the font's own hinting, which makes each advance whole pixels as GDI's are;
  // pairs are not kerned.
  TGlyph MakeGlyph(char32_t Code) override {
    if (!FFace) return BuiltinGlyph(Code);
    TGlyph glyph;
    const FT_UInt index = FT_Get_Char_Index(FFace, Code);
    if (FT_Load_Glyph(FFace, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
    FT_GlyphSlot slot = FFace->glyph;
    glyph.Advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
      return glyph;
    CopyBitmap(slot->bitmap, glyph);
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    return glyph;
  }

  FT_Face FFace;
};

class TFreeTypeFonts : public TGlyphFontEngine {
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

 private:
  using TSpecKey = std::tuple<std::string, int32_t, uint32_t>;
  using TFaceKey = std::tuple<std::string, int, int32_t>;

  TSizedFace& FontFor(const TFontSpec& Font) override {
    TSpecKey key{Font.Name, Font.Height, Font.Style};
    auto it = FBySpec.find(key);
    if (it != FBySpec.end()) return *it->second;
    const int32_t pixelSize = EmFor(TFaceMetrics{}, Font.Height);
    std::optional<TFontFile> file = Match(Font, pixelSize);
    if (!file) file = AnyFont();
    TSizedFace& face = Sized(*file, EmFor(file->Metrics, Font.Height));
    if (face.IsBuiltin()) ReportBuiltin(Font);
    FBySpec.emplace(std::move(key), &face);
    return face;
  }

  // Once in the engine's life, for the first font that no file stands in for: the text is
  // readable, but not in the font the program asked for, and the user should know why.
  void ReportBuiltin(const TFontSpec& Font) {
    if (FReportedBuiltin) return;
    FReportedBuiltin = true;
    AnyFont();
    const std::string why = FListedCount == 0 ? std::string("fontconfig lists none")
                                              : "none of the " + std::to_string(FListedCount) +
                                                    " fonts that fontconfig lists can be opened";
    WriteUserMessage("no font for \"" + Font.Name + "\": " + why +
                     "; text is drawn in the built-in face");
  }

  // The usual fontconfig lookup: pattern, configured and default substitutions, best match.
  std::optional<TFontFile> Match(const TFontSpec& Font, int32_t PixelSize) {
    FcPattern* pattern = FConfig ? FcPatternCreate() : nullptr;
    if (!pattern) return std::nullopt;
    for (const std::string& family : FamiliesFor(Font.Name))
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        Font.Style & fsBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        Font.Style & fsItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, PixelSize);
    FcConfigSubstitute(FConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(FConfig, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return std::nullopt;
    std::optional<TFontFile> file = FileOf(found);
    FcPatternDestroy(found);
    return file;
  }

  std::optional<TFontFile> FileOf(FcPattern* Font) {
    FcChar8* path = nullptr;
    int index = 0;
    if (FcPatternGetString(Font, FC_FILE, 0, &path) != FcResultMatch) return std::nullopt;
    if (FcPatternGetInteger(Font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return Probe(FLibrary, reinterpret_cast<const char*>(path), index);
  }

  // When matching fails, the first of all listed fonts (in path order) that opens; when none
  // does, no font, which draws in the built-in face. Searched once.
  const TFontFile& AnyFont() {
    if (FAnyFont) return *FAnyFont;
    const std::vector<std::pair<std::string, int>> fonts = ListedFonts();
    FListedCount = fonts.size();
    FAnyFont = FirstOpenable(fonts);
    return *FAnyFont;
  }

  TFontFile FirstOpenable(const std::vector<std::pair<std::string, int>>& Fonts) {
    for (const auto& [path, index] : Fonts)
      if (std::optional<TFontFile> file = Probe(FLibrary, path, index)) return *file;
    return TFontFile{};
  }

  std::vector<std::pair<std::string, int>> ListedFonts() {
    std::vector<std::pair<std::string, int>> fonts;
    FcPattern* all = FConfig ? FcPatternCreate() : nullptr;
    FcObjectSet* wanted = all ? FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr) : nullptr;
    FcFontSet* set = wanted ? FcFontList(FConfig, all, wanted) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* path = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) != FcResultMatch) continue;
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      fonts.emplace_back(reinterpret_cast<const char*>(path), index);
    }
    if (set) FcFontSetDestroy(set);
    if (wanted) FcObjectSetDestroy(wanted);
    if (all) FcPatternDestroy(all);
    std::sort(fonts.begin(), fonts.end());
    return fonts;
  }

  // The face of File at Em, opened once. A file that no longer opens gives the built-in face.
  TSizedFace& Sized(const TFontFile& File, int32_t Em) {
    TFaceKey key{File.Path, File.Index, Em};
    auto it = FFaces.find(key);
    if (it != FFaces.end()) return *it->second;
    auto made = std::make_unique<TSizedFace>(Open(File, Em), File.Metrics, Em);
    return *FFaces.emplace(std::move(key), std::move(made)).first->second;
  }

  FT_Face Open(const TFontFile& File, int32_t Em) {
    FT_Face face = nullptr;
    if (!FLibrary || File.Path.empty()) return nullptr;
    if (FT_New_Face(FLibrary, File.Path.c_str(), File.Index, &face) != 0) return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(Em)) == 0) return face;
    FT_Done_Face(face);
    return nullptr;
  }

  FT_Library FLibrary = nullptr;
  FcConfig* FConfig = nullptr;
  std::optional<TFontFile> FAnyFont;
  size_t FListedCount = 0;
  bool FReportedBuiltin = false;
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
