#include "platform/graphics/Region.h"

namespace korvenel {

namespace {

int64_t AreaOf(const TRect& R) {
  return R.IsEmpty() ? 0 : int64_t{R.Width()} * R.Height();
}

// Whether A and B are better kept as their union: it holds no pixel outside both but what
// their overlap frees. Rectangles apart, or touching at a corner, or forming an L, never are.
bool JoinsWith(const TRect& A, const TRect& B) {
  return AreaOf(A.Union(B)) <= AreaOf(A) + AreaOf(B);
}

}  // namespace

void TRegion::Add(const TRect& Area) {
  if (Area.IsEmpty()) return;
  TRect merged = Area;
  // Join every kept area this one fits with; repeat, since the joined area may now fit more.
  for (bool joined = true; joined;) {
    joined = false;
    for (auto it = FAreas.begin(); it != FAreas.end(); ++it) {
      if (JoinsWith(*it, merged)) {
        merged = merged.Union(*it);
        FAreas.erase(it);
        joined = true;
        break;
      }
    }
  }
  FAreas.push_back(merged);
  if (FAreas.size() > MaxAreas) FAreas.assign(1, Bounds());
}

TRect TRegion::Bounds() const {
  TRect all;
  for (const TRect& area : FAreas)
    all = all.Union(area);
  return all;
}

std::vector<TRect> TRegion::Take() {
  std::vector<TRect> areas;
  areas.swap(FAreas);
  return areas;
}

}  // namespace korvenel
