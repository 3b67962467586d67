#include "platform/headless/HeadlessFonts.h"

#include <algorithm>

namespace korvenel {

namespace {

// Arial's proportions in its own units of 2048 an em.
constexpr int64_t UnitsPerEm = 2048;
constexpr int64_t Ascent = 1854;
constexpr int64_t Descent = 434;
constexpr int64_t CapHeight = 1467;
constexpr int64_t DigitAdvance = 1139;
// A height of 0 asks for the default size; larger requests than MaxEm are drawn at MaxEm.
constexpr int32_t DefaultEm = 11;
constexpr int32_t MaxEm = 1000;

int32_t CeilUnits(int64_t Units, int32_t Em) {
  return static_cast<int32_t>((Units * Em + UnitsPerEm - 1) / UnitsPerEm);
}

// The sizes of one em, in whole pixels.
struct TBoxMetrics {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t CapHeight = 0;
  int32_t Advance = 0;
};

TBoxMetrics MetricsAt(int32_t Em) {
  return {CeilUnits(Ascent, Em), CeilUnits(Descent, Em), CeilUnits(CapHeight, Em),
          static_cast<int32_t>((DigitAdvance * Em + UnitsPerEm / 2) / UnitsPerEm)};
}

// A negative height is the em; a positive one is the cell height, met by the largest em whose
// cell fits in it (or em 1).
TBoxMetrics MetricsFor(const TFontSpec& Font) {
  if (Font.Height == 0) return MetricsAt(DefaultEm);
  if (Font.Height < 0) return MetricsAt(-std::max(Font.Height, -MaxEm));
  int32_t em = 1;
  while (em < MaxEm && MetricsAt(em + 1).Ascent + MetricsAt(em + 1).Descent <= Font.Height)
    ++em;
  return MetricsAt(em);
}

// Characters, not bytes: UTF-8 continuation bytes start no character.
template <class F>
void ForEachCharacter(std::string_view Text, F&& Each) {
  for (const char byte : Text)
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) Each(byte);
}

class TBoxFonts : public TFontEngine {
 public:
  TTextExtent Measure(const TFontSpec& Font, std::string_view Text) override {
    const TBoxMetrics metrics = MetricsFor(Font);
    TTextExtent extent{0, metrics.Ascent + metrics.Descent};
    ForEachCharacter(Text, [&](char) { extent.Width += metrics.Advance; });
    return extent;
  }

  // A box stands on the baseline, as tall as a capital letter, with a column free on either
  // side of it so that neighbouring boxes stay apart.
  void Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip, const TFontSpec& Font,
            std::string_view Text, TPixel Color) override {
    const TRect area = Clip.Intersect(Surface.Bounds());
    const TBoxMetrics metrics = MetricsFor(Font);
    const int32_t baseline = Y + metrics.Ascent;
    int32_t pen = X;
    TRect changed;
    ForEachCharacter(Text, [&](char First) {
      const TRect box{pen + 1, baseline - metrics.CapHeight, pen + metrics.Advance - 1, baseline};
      pen += metrics.Advance;
      if (First == ' ') return;
      const TRect ink = box.Intersect(area);
      for (int32_t y = ink.Top; y < ink.Bottom; ++y)
        std::fill(Surface.Row(y) + ink.Left, Surface.Row(y) + ink.Right, Color & 0xFFFFFF);
      changed = changed.Union(ink);
    });
    Surface.MarkDirty(changed);
  }
};

}  // namespace

std::unique_ptr<TFontEngine> MakeBoxFonts() {
  return std::make_unique<TBoxFonts>();
}

}  // namespace korvenel
