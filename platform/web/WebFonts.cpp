#include "platform/web/WebFonts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/UserMessages.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/Glyphs.h"

// WebText.js, on the calling thread.
extern "C" {
int KorvenelTextAvailable();
void KorvenelTextFace(const char* Font, int32_t* Extent);
double KorvenelTextGlyph(const char* Font, int32_t Code, int32_t Width, int32_t Height,
                         int32_t PenX, int32_t Baseline, uint8_t* Coverage);
}

namespace korvenel {
namespace {

// The em at which a face's ascent and descent are read: its pixels there stand for the
// units of a face of that many units to the em, so that the cell arithmetic is the desktop's.
constexpr int32_t MetricsEm = 2048;

// The CSS font for Name in Style at Em pixels: the families FamiliesFor gives, the generic
// ones bare and the others quoted.
std::string CssFont(const std::string& Name, uint32_t Style, int32_t Em) {
  std::string css;
  if (Style & fsItalic) css += "italic ";
  if (Style & fsBold) css += "bold ";
  css += std::to_string(Em) + "px ";
  bool first = true;
  for (const std::string& family : FamiliesFor(Name)) {
    if (!first) css += ", ";
    first = false;
    if (family == "sans-serif" || family == "serif" || family == "monospace") {
      css += family;
      continue;
    }
    css += '"';
    for (char c : family) {
      if (c == '"' || c == '\\') css += '\\';
      css += c;
    }
    css += '"';
  }
  return css;
}

// Keeps the rows and columns of Box (Width by Rows, pen at (PenX, Baseline)) that hold ink.
TGlyph Trimmed(const std::vector<uint8_t>& Box, int32_t Width, int32_t Rows, int32_t PenX,
               int32_t Baseline, int32_t Advance) {
  TGlyph glyph;
  glyph.Advance = Advance;
  int32_t left = Width, right = 0, top = Rows, bottom = 0;
  for (int32_t y = 0; y < Rows; ++y)
    for (int32_t x = 0; x < Width; ++x)
      if (Box[static_cast<size_t>(y) * Width + x] != 0) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
  if (left >= right) return glyph;
  glyph.Left = left - PenX;
  glyph.Top = Baseline - top;
  glyph.Width = right - left;
  glyph.Rows = bottom - top;
  glyph.Coverage.resize(static_cast<size_t>(glyph.Width) * glyph.Rows);
  for (int32_t y = 0; y < glyph.Rows; ++y)
    std::copy_n(&Box[static_cast<size_t>(top + y) * Width + left], glyph.Width,
                &glyph.Coverage[static_cast<size_t>(y) * glyph.Width]);
  return glyph;
}

// A font at one size: its CSS and what the browser draws in it. Without the browser's drawing
// it draws the built-in face.
class TSizedFont : public TSizedGlyphFont {
 public:
  TSizedFont(std::string Css, const TFaceMetrics& Metrics, int32_t Em, bool Builtin)
      : TSizedGlyphFont(Metrics, Em), FCss(std::move(Css)), FEm(Em), FBuiltin(Builtin) {}

 private:
  // Drawn with its pen on whole pixels, and advanced by whole pixels, as the desktop's
  // hinted glyphs are; pairs are not kerned. The box leaves room for what reaches past the
  // pen or the cell: slanted strokes, accents.
  TGlyph MakeGlyph(char32_t Code) override {
    if (FBuiltin) return BuiltinGlyph(Code);
    const int32_t margin = FEm / 2 + 2;
    const int32_t width = 2 * FEm + 2 * margin;
    const int32_t rows = Cell().Height() + 2 * margin;
    const int32_t baseline = margin + Cell().Ascent;
    FBox.assign(static_cast<size_t>(width) * rows, 0);
    const double advance = KorvenelTextGlyph(FCss.c_str(), static_cast<int32_t>(Code), width, rows,
                                             margin, baseline, FBox.data());
    return Trimmed(FBox, width, rows, margin, baseline, static_cast<int32_t>(std::lround(advance)));
  }

  std::string FCss;
  int32_t FEm;
  bool FBuiltin;
  std::vector<uint8_t> FBox;
};

class TWebFonts : public TGlyphFontEngine {
 public:
  TWebFonts() : FCanDraw(KorvenelTextAvailable() != 0) {}

 private:
  using TSpecKey = std::tuple<std::string, int32_t, uint32_t>;
  using TFaceKey = std::tuple<std::string, uint32_t>;

  TSizedFont& FontFor(const TFontSpec& Font) override {
    TSpecKey key{Font.Name, Font.Height, Font.Style};
    auto it = FFonts.find(key);
    if (it != FFonts.end()) return *it->second;
    const TFaceMetrics metrics = MetricsOf(Font);
    const int32_t em = EmFor(metrics, Font.Height);
    auto made =
        std::make_unique<TSizedFont>(CssFont(Font.Name, Font.Style, em), metrics, em, !FCanDraw);
    return *FFonts.emplace(std::move(key), std::move(made)).first->second;
  }

  // The face's ascent and descent as the browser lays its lines out; Arial's proportions
  // where it cannot say, and for the built-in face.
  TFaceMetrics MetricsOf(const TFontSpec& Font) {
    if (!FCanDraw) {
      ReportBuiltin();
      return TFaceMetrics{};
    }
    TFaceKey key{Font.Name, Font.Style & (fsBold | fsItalic)};
    auto it = FFaces.find(key);
    if (it != FFaces.end()) return it->second;
    int32_t extent[2] = {0, 0};
    KorvenelTextFace(CssFont(Font.Name, Font.Style, MetricsEm).c_str(), extent);
    TFaceMetrics metrics{MetricsEm, extent[0], extent[1]};
    if (metrics.Ascent < 0 || metrics.Descent < 0 || metrics.Ascent + metrics.Descent <= 0)
      metrics = TFaceMetrics{};
    return FFaces.emplace(std::move(key), metrics).first->second;
  }

  void ReportBuiltin() {
    if (FReportedBuiltin) return;
    FReportedBuiltin = true;
    WriteUserMessage(
        "this thread cannot draw text (no OffscreenCanvas); text is drawn in the built-in face");
  }

  const bool FCanDraw;
  bool FReportedBuiltin = false;
  // The faces' proportions, and the fonts by what was asked; both grow as new fonts are
  // asked for, which in a program with a handful of fonts stays small.
  std::map<TFaceKey, TFaceMetrics> FFaces;
  std::map<TSpecKey, std::unique_ptr<TSizedFont>> FFonts;
};

}  // namespace

std::unique_ptr<TFontEngine> MakeWebFonts() {
  return std::make_unique<TWebFonts>();
}

}  // namespace korvenel
