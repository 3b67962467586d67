/*
 * Value types for pixel geometry, with rectangles half-open, so that Right - Left is the width and
 * neighbours share an edge but no pixel. Clipping goes through Intersect and gathering through
 * Union; coordinates are added and subtracted unchecked, so they must stay well inside int32_t.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace korvenel {

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// A rectangle of pixels: Left and Top are inside it, Right and Bottom just outside.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
  TRect Offset(int32_t DX, int32_t DY) const {
    return {Left + DX, Top + DY, Right + DX, Bottom + DY};
  }
  TRect Intersect(const TRect& R) const {
    TRect common{std::max(Left, R.Left), std::max(Top, R.Top), std::min(Right, R.Right),
                 std::min(Bottom, R.Bottom)};
    // {0, 0, 10, 10} with {20, 5, 30, 8} gives {20, 5, 10, 8}, whose Right is left of its Left; it
    // becomes all zeros.
    return common.IsEmpty() ? TRect{} : common;
  }
  // The smallest rectangle holding both; an empty rectangle adds nothing.
  TRect Union(const TRect& R) const {
    // Without these two tests an all-zero rectangle would stretch the result to the origin.
    if (IsEmpty()) return R;
    if (R.IsEmpty()) return *this;
    return {std::min(Left, R.Left), std::min(Top, R.Top), std::max(Right, R.Right),
            std::max(Bottom, R.Bottom)};
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect RectOfSize(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  return {Left, Top, Left + Width, Top + Height};
}

}  // namespace korvenel
