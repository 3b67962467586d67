#include "platform/headless/HeadlessFonts.h"

#include <algorithm>

#include "platform/core/Utf8.h"
#include "platform/graphics/FontMetrics.h"

namespace korvenel {

namespace {

// The sizes of one em, in whole pixels: Arial's cell, capital height and digit advance.
struct TBoxMetrics {
  TCell Cell;
  int32_t CapHeight = 0;
  int32_t Advance = 0;
};

TBoxMetrics MetricsFor(const TFontSpec& Font) {
  const TFaceMetrics arial;
  const int32_t em = EmFor(arial, Font.Height);
  return {CellAt(arial, em), CeilPixels(ArialCapHeight, arial.UnitsPerEm, em),
          RoundPixels(ArialDigitAdvance, arial.UnitsPerEm, em)};
}

class TBoxFonts : public TFontEngine {
 public:
  TTextExtent Measure(const TFontSpec& Font, std::string_view Text) override {
    const TBoxMetrics metrics = MetricsFor(Font);
    TTextExtent extent{0, metrics.Cell.Height()};
    ForEachCodePoint(Text, [&](char32_t) { extent.Width += metrics.Advance; });
    return extent;
  }

  // A box stands on the baseline, as tall as a capital letter, with a column free on either
  // side of it so that neighbouring boxes stay apart.
  void Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip, const TFontSpec& Font,
            std::string_view Text, TPixel Color) override {
    const TRect area = Clip.Intersect(Surface.Bounds());
    const TBoxMetrics metrics = MetricsFor(Font);
    const int32_t baseline = Y + metrics.Cell.Ascent;
    int32_t pen = X;
    TRect changed;
    ForEachCodePoint(Text, [&](char32_t Code) {
      const TRect box{pen + 1, baseline - metrics.CapHeight, pen + metrics.Advance - 1, baseline};
      pen += metrics.Advance;
      if (Code == ' ') return;
      const TRect ink = box.Intersect(area);
      for (int32_t y = ink.Top; y < ink.Bottom; ++y)
        std::fill(Surface.Row(y) + ink.Left, Surface.Row(y) + ink.Right, Color & 0xFFFFFF);
      changed = changed.Union(ink);
    });
    Surface.Dirty().Add(changed);
  }
};

}  // namespace

std::unique_ptr<TFontEngine> MakeBoxFonts() {
  return std::make_unique<TBoxFonts>();
}

}  // namespace korvenel
