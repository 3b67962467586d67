#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Region.h"
#include "platform/graphics/Types.h"

namespace korvenel {

// The pixels of a window's client area, 0x00RRGGBB each, rows top to bottom. All drawing
// goes here; a display only copies rectangles of it to the screen. The surface also keeps
// the area changed since it was last cleared, its dirt, so that only that is presented: what
// writes pixels adds the rectangle it changed, inside the surface, to Dirty().
class TSurface {
 public:
  void Resize(int32_t Width, int32_t Height, TPixel Fill);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  TRect Bounds() const { return {0, 0, FWidth, FHeight}; }

  const TPixel* Row(int32_t Y) const { return &FPixels[static_cast<size_t>(Y) * FWidth]; }
  TPixel* Row(int32_t Y) { return &FPixels[static_cast<size_t>(Y) * FWidth]; }
  TPixel Pixel(int32_t X, int32_t Y) const { return Row(Y)[X]; }
  const TPixel* Data() const { return FPixels.data(); }

  // Fills Area (clipped to the surface) and adds it to the dirt.
  void Fill(const TRect& Area, TPixel Color);

  // The area changed since it was last cleared. Cleared, it keeps its room, so that the
  // updates of a race do not allocate.
  TRegion& Dirty() { return FDirty; }
  const TRegion& Dirty() const { return FDirty; }

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<TPixel> FPixels;
  TRegion FDirty;
};

}  // namespace korvenel
