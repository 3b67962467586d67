#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/Types.h"

namespace korvenel {

// A short list of rectangles standing for an area of a window: what changed on a surface, or
// what a form must paint. Adding joins a rectangle to one it covers no more than together
// with it (an area next to another of the same height or width, or one inside another), so
// two rows of a bar become one area while an L-shaped uncover stays two. Past MaxAreas the
// whole list becomes its bounds, so that the list stays short however much is added.
class TRegion {
 public:
  static constexpr int MaxAreas = 8;

  // Adds Area; an empty one adds nothing.
  void Add(const TRect& Area);
  const std::vector<TRect>& Areas() const { return FAreas; }
  bool IsEmpty() const { return FAreas.empty(); }
  // The smallest rectangle holding every area.
  TRect Bounds() const;
  // Forgets every area; the list keeps its room, so that a region reused does not allocate.
  void Clear() { FAreas.clear(); }
  // Returns the areas and forgets them.
  std::vector<TRect> Take();

 private:
  std::vector<TRect> FAreas;
};

}  // namespace korvenel
