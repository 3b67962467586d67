#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/Types.h"

namespace korvenel {

// An area of a window as rectangles that never overlap: what the system asks to paint again,
// what a form must paint, what a canvas may draw in, what changed on a surface. Each pixel of
// the area lies in exactly one rectangle, so a paint or a copy through them touches it once.
//
// Adding keeps the rectangles apart and joins two where together they make one rectangle
// (two rows of a bar become one area, while an L-shaped uncover stays two). Past MaxRects the
// whole set becomes its bounds, so that it stays short however much is added: more is then
// painted and sent than was asked, never less. Subtracting and intersecting are exact.
class TRegion {
 public:
  static constexpr int MaxRects = 8;

  TRegion() = default;
  explicit TRegion(const TRect& Rect) { Add(Rect); }

  // Adds Rect, the part of it the set does not hold yet; an empty one adds nothing.
  void Add(const TRect& Rect);
  void Add(const TRegion& Other);
  // Takes Hole out of the set.
  void Subtract(const TRect& Hole);
  // Keeps only what lies inside Clip, or inside Other.
  void Intersect(const TRect& Clip);
  void Intersect(const TRegion& Other);

  // The rectangles, none overlapping another, in the order they were made.
  const std::vector<TRect>& Rects() const { return FRects; }
  bool IsEmpty() const { return FRects.empty(); }
  bool Contains(TPoint Point) const;
  bool Intersects(const TRect& Rect) const;
  // The smallest rectangle holding the whole set.
  TRect Bounds() const;

  // Empties the set; it keeps its room, so that a set reused does not allocate.
  void Clear() { FRects.clear(); }
  // Returns the set and empties this one.
  TRegion Take();

 private:
  // Adds the part of Rect (not empty) outside the set, piece by piece.
  void Insert(const TRect& Rect);
  // Adds Rect, which overlaps nothing held, joined to every rectangle it makes one with.
  void Join(TRect Rect);

  std::vector<TRect> FRects;
};

}  // namespace korvenel
