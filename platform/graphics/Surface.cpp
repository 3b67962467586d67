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
  const TRect R = Area.Intersect(Bounds());
  if (R.IsEmpty()) return;
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
    std::fill(Row(Y) + R.Left, Row(Y) + R.Right, Color);
  MarkDirty(R);
}

namespace {

bool Touch(const TRect& A, const TRect& B) {
  return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

}  // namespace

void TSurface::MarkDirty(const TRect& Area) {
  TRect R = Area.Intersect(Bounds());
  if (R.IsEmpty()) return;
  // Join every kept area this one touches; repeat, since the joined area may now touch more.
  for (bool Joined = true; Joined;) {
    Joined = false;
    for (auto It = FDirty.begin(); It != FDirty.end(); ++It) {
      if (Touch(*It, R)) {
        R = R.Union(*It);
        FDirty.erase(It);
        Joined = true;
        break;
      }
    }
  }
  FDirty.push_back(R);
  if (FDirty.size() > MaxDirtyAreas) {
    TRect All;
    for (const TRect& D : FDirty)
      All = All.Union(D);
    FDirty.assign(1, All);
  }
}

std::vector<TRect> TSurface::TakeDirty() {
  std::vector<TRect> Areas;
  Areas.swap(FDirty);
  return Areas;
}

}  // namespace korvenel
