#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Region.h"
#include "platform/graphics/Types.h"

namespace korvenel {

// The pixels of a window's client area, 0x00RRGGBB each, rows top to bottom. All drawing
// goes here; a display only copies rectangles of it to the screen. The surface also keeps
// the areas changed since they were last taken, so that only those are presented.
class TSurface {
 public:
  // At most this many separate changed areas are kept; past it they merge into one.
  static constexpr int MaxDirtyAreas = TRegion::MaxAreas;

  void Resize(int32_t Width, int32_t Height, TPixel Fill);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  TRect Bounds() const { return {0, 0, FWidth, FHeight}; }

  const TPixel* Row(int32_t Y) const { return &FPixels[static_cast<size_t>(Y) * FWidth]; }
  TPixel* Row(int32_t Y) { return &FPixels[static_cast<size_t>(Y) * FWidth]; }
  TPixel Pixel(int32_t X, int32_t Y) const { return Row(Y)[X]; }
  const TPixel* Data() const { return FPixels.data(); }

  // Fills Area (clipped to the surface) and marks it changed.
  void Fill(const TRect& Area, TPixel Color);

  // Records that Area (clipped to the surface) changed, joined to the areas it fits with as
  // TRegion joins them.
  void MarkDirty(const TRect& Area) { FDirty.Add(Area.Intersect(Bounds())); }
  // The areas changed since they were last cleared.
  const std::vector<TRect>& Dirty() const { return FDirty.Areas(); }
  // Forgets the changed areas; the list keeps its room, so updates do not allocate.
  void ClearDirty() { FDirty.Clear(); }
  // Returns the changed areas and forgets them.
  std::vector<TRect> TakeDirty() { return FDirty.Take(); }
  bool HasDirty() const { return !FDirty.IsEmpty(); }

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<TPixel> FPixels;
  TRegion FDirty;
};

}  // namespace korvenel
