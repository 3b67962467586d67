#include "platform/graphics/Surface.h"

namespace korvenel {

void TSurface::Resize(int32_t Width, int32_t Height, TPixel Fill) {
  FWidth = std::max(0, Width);
  FHeight = std::max(0, Height);
  FPixels.assign(static_cast<size_t>(FWidth) * FHeight, Fill);
  FDirty.clear();
  MarkDirty(Bounds());
}

void TSurface::Fill(const TRect& Area, TPixel Color) {
  const TRect inside = Area.Intersect(Bounds());
  if (inside.IsEmpty()) return;
  for (int32_t y = inside.Top; y < inside.Bottom; ++y)
    std::fill(Row(y) + inside.Left, Row(y) + inside.Right, Color);
  MarkDirty(inside);
}

namespace {

bool Touch(const TRect& A, const TRect& B) {
  return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

}  // namespace

void TSurface::MarkDirty(const TRect& Area) {
  TRect merged = Area.Intersect(Bounds());
  if (merged.IsEmpty()) return;
  // Join every kept area this one touches; repeat, since the joined area may now touch more.
  for (bool joined = true; joined;) {
    joined = false;
    for (auto it = FDirty.begin(); it != FDirty.end(); ++it) {
      if (Touch(*it, merged)) {
        merged = merged.Union(*it);
        FDirty.erase(it);
        joined = true;
        break;
      }
    }
  }
  FDirty.push_back(merged);
  if (FDirty.size() > MaxDirtyAreas) {
    TRect all;
    for (const TRect& dirty : FDirty)
      all = all.Union(dirty);
    FDirty.assign(1, all);
  }
}

std::vector<TRect> TSurface::TakeDirty() {
  std::vector<TRect> areas;
  areas.swap(FDirty);
  return areas;
}

}  // namespace korvenel
