#include <emscripten/threading.h>

#include <climits>
#include <cmath>

#include "platform/web/WebDisplay.h"
#include "platform/web/WebPage.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Presenting
// ---------------------------------------------------------------------------------------------

// The areas are packed here, on the program's thread, as the canvas takes them (RGBA bytes,
// opaque), so that the browser's thread only copies them out of the shared memory (an
// ImageData cannot be made over it) and puts them: one hand-over for all the areas, which
// returns once the canvas holds them, as GdiFlush returns once the screen does. The hand-over
// is a futex word the browser's thread waits on with Atomics.waitAsync, which reaches it
// sooner than a proxied call, a message to that thread.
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
  FFrame.Count = static_cast<int32_t>(FBoxes.size() / 4);
  FFrame.Boxes = FBoxes.data();
  FFrame.Pixels = reinterpret_cast<const uint8_t*>(FPixels.data());
  FFrame.State.store(1);
  // Every waiter: one left by a window destroyed before, whose frame had this address, takes
  // a wake and ends without serving.
  emscripten_futex_wake(&FFrame.State, INT_MAX);
  while (FFrame.State.load() == 1)
    emscripten_futex_wait(&FFrame.State, 1, INFINITY);
}

}  // namespace korvenel
