/*
 * Sizes and fills the pixel store, adding to the dirt just the rectangle written.
 */
#include "platform/graphics/Surface.h"

namespace korvenel {

void TSurface::Resize(int32_t Width, int32_t Height, TPixel Fill) {
  FWidth = std::max(0, Width);
  FHeight = std::max(0, Height);
  FPixels.assign(static_cast<size_t>(FWidth) * FHeight, Fill);
  FDirty.Clear();
  FDirty.Add(Bounds());
}

void TSurface::Fill(const TRect& Area, TPixel Color) {
  // Row checks no bounds, so the clip comes first: {-5, 0, 10, 4} on an 8 by 8 surface becomes {0,
  // 0, 8, 4}.
  const TRect inside = Area.Intersect(Bounds());
  if (inside.IsEmpty()) return;
  for (int32_t y = inside.Top; y < inside.Bottom; ++y)
    std::fill(Row(y) + inside.Left, Row(y) + inside.Right, Color);
  FDirty.Add(inside);
}

}  // namespace korvenel
