#include "platform/web/WebDisplay.h"
#include "platform/web/WebPage.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Presenting
// ---------------------------------------------------------------------------------------------

// The areas are packed here, on the program's thread, as the canvas takes them (RGBA bytes,
// opaque), so that the browser's thread only copies them out of the shared memory (an
// ImageData cannot be made over it) and puts them: one relay for all the areas, which returns
// once the canvas holds them, as GdiFlush returns once the screen does.
void TWebDisplay::PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) {
  if (!FWindowExists) return;
  const TRect window{0, 0, FClientSize.Width, FClientSize.Height};
  FBoxes.clear();
  FPixels.clear();
  for (const TRect& whole : Areas) {
    const TRect area = whole.Intersect(window).Intersect(Surface.Bounds());
    if (area.IsEmpty()) continue;
    FBoxes.insert(FBoxes.end(), {area.Left, area.Top, area.Width(), area.Height()});
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
      const TPixel* row = Surface.Row(y);
      for (int32_t x = area.Left; x < area.Right; ++x) {
        const TPixel pixel = row[x];
        // Bytes R, G, B, A in memory: a little-endian word 0xAABBGGRR.
        FPixels.push_back(0xFF000000u | (pixel & 0xFF) << 16 | (pixel & 0xFF00) |
                          (pixel >> 16 & 0xFF));
      }
    }
  }
  if (FBoxes.empty()) return;
  KorvenelPagePresent(static_cast<int32_t>(FBoxes.size() / 4), FBoxes.data(),
                      reinterpret_cast<const uint8_t*>(FPixels.data()));
}

}  // namespace korvenel
