#include "platform/win32/Win32Fonts.h"

#include <utility>
#include <vector>

#include "platform/win32/WinApi.h"

namespace korvenel {

namespace {

// GDI draws the text black on white into a 32-bit DIB section; each channel's darkness is
// then that channel's coverage, with which the colour is blended over the surface. Grey
// anti-aliasing and ClearType's per-channel coverage come out right alike.
class TGdiFontEngine : public TFontEngine {
 public:
  TGdiFontEngine() : FDC(CreateCompatibleDC(nullptr)) {}
  ~TGdiFontEngine() override;

  TTextExtent Measure(const TFontSpec& Font, std::string_view Text) override;
  void Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip, const TFontSpec& Font,
            std::string_view Text, TPixel Color) override;

 private:
  // Selects the font into the DC, made on first use and kept.
  void Select(const TFontSpec& Font);
  TTextExtent Extent(const std::wstring& Text, int32_t* Margin);
  // Makes the scratch bitmap at least Width by Height; false if the system refused.
  bool Reserve(int32_t Width, int32_t Height);
  TRect Blend(TSurface& Surface, const TRect& Area, TPixel Color) const;

  const HDC FDC;
  std::vector<std::pair<TFontSpec, HFONT>> FFonts;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FFirstBitmap = nullptr;
  const uint32_t* FBits = nullptr;
  int32_t FBitmapWidth = 0;
  int32_t FBitmapHeight = 0;
};

TGdiFontEngine::~TGdiFontEngine() {
  SelectObject(FDC, GetStockObject(SYSTEM_FONT));
  if (FBitmap) DeleteObject(SelectObject(FDC, FFirstBitmap));
  for (const auto& [params, font] : FFonts)
    DeleteObject(font);
  DeleteDC(FDC);
}

// A negative height is the character height and a positive one the cell height, as GDI
// itself takes them.
void TGdiFontEngine::Select(const TFontSpec& Font) {
  for (const auto& [params, font] : FFonts) {
    if (params == Font) {
      SelectObject(FDC, font);
      return;
    }
  }
  const HFONT font = CreateFontW(Font.Height, 0, 0, 0, (Font.Style & fsBold) ? FW_BOLD : FW_NORMAL,
                                 (Font.Style & fsItalic) != 0, (Font.Style & fsUnderline) != 0,
                                 (Font.Style & fsStrikeOut) != 0, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, Widen(Font.Name).c_str());
  if (!font) {
    SelectObject(FDC, GetStockObject(DEFAULT_GUI_FONT));
    return;
  }
  FFonts.emplace_back(Font, font);
  SelectObject(FDC, font);
}

// Margin: how far glyphs may reach past the advance box on either side (slanted and
// overhanging letters), so that drawing does not cut them off.
TTextExtent TGdiFontEngine::Extent(const std::wstring& Text, int32_t* Margin) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(FDC, &metrics);
  SIZE size{};
  if (!Text.empty()) GetTextExtentPoint32W(FDC, Text.data(), static_cast<int>(Text.size()), &size);
  if (Margin) *Margin = metrics.tmOverhang + metrics.tmAveCharWidth / 2;
  return {size.cx, metrics.tmHeight};
}

TTextExtent TGdiFontEngine::Measure(const TFontSpec& Font, std::string_view Text) {
  Select(Font);
  return Extent(Widen(Text), nullptr);
}

bool TGdiFontEngine::Reserve(int32_t Width, int32_t Height) {
  if (FBitmap && Width <= FBitmapWidth && Height <= FBitmapHeight) return true;
  Width = std::max(Width, FBitmapWidth);
  Height = std::max(Height, FBitmapHeight);
  BITMAPINFO info = TopDownDib(Width, Height);
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  const HGDIOBJ previous = SelectObject(FDC, bitmap);
  if (FBitmap)
    DeleteObject(previous);
  else
    FFirstBitmap = previous;
  FBitmap = bitmap;
  FBits = static_cast<const uint32_t*>(bits);
  FBitmapWidth = Width;
  FBitmapHeight = Height;
  return true;
}

// Only the part of the text inside Clip is rendered: the scratch bitmap's top-left pixel is
// the area's top-left pixel.
void TGdiFontEngine::Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip,
                          const TFontSpec& Font, std::string_view Text, TPixel Color) {
  const std::wstring text = Widen(Text);
  if (text.empty()) return;
  Select(Font);
  int32_t margin = 0;
  const TTextExtent extent = Extent(text, &margin);
  const TRect cell{X - margin, Y, X + extent.Width + margin, Y + extent.Height};
  const TRect area = cell.Intersect(Clip).Intersect(Surface.Bounds());
  if (area.IsEmpty() || !Reserve(area.Width(), area.Height())) return;
  PatBlt(FDC, 0, 0, area.Width(), area.Height(), WHITENESS);
  SetTextColor(FDC, RGB(0, 0, 0));
  SetBkMode(FDC, TRANSPARENT);
  SetTextAlign(FDC, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  TextOutW(FDC, X - area.Left, Y - area.Top, text.data(), static_cast<int>(text.size()));
  // The DIB's bits are read directly, so GDI's batched drawing must have reached them.
  GdiFlush();
  Surface.Dirty().Add(Blend(Surface, area, Color));
}

// Returns the bounds of the pixels that received ink.
TRect TGdiFontEngine::Blend(TSurface& Surface, const TRect& Area, TPixel Color) const {
  TRect inked;
  for (int32_t y = Area.Top; y < Area.Bottom; ++y) {
    const uint32_t* coverage = FBits + static_cast<size_t>(y - Area.Top) * FBitmapWidth;
    TPixel* row = Surface.Row(y) + Area.Left;
    for (int32_t x = 0; x < Area.Width(); ++x) {
      const uint32_t ink = ~coverage[x] & 0xFFFFFF;
      if (!ink) continue;
      row[x] = BlendByChannel(row[x], Color, ink);
      inked = inked.Union(RectOfSize(Area.Left + x, y, 1, 1));
    }
  }
  return inked;
}

}  // namespace

std::unique_ptr<TFontEngine> MakeGdiFonts() {
  return std::make_unique<TGdiFontEngine>();
}

}  // namespace korvenel
