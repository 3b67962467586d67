#pragma once

// The program's window as it is fitted to a screen, written once for the tests of the scaling
// arithmetic, of fitting a form, and of the window itself. The design is the row at 120
// pixels per inch, whose font's text is 16 high; at another density the font height follows
// the density and the layout the text height measured there. The rows are worked out by
// hand, so that they check the fitting code rather than repeat it. The end-to-end tests and
// the benchmarks, which look at the running program, find the controls from its window's
// size and its layout file instead (tests/e2e/window_layout.py).

#include <array>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/Types.h"

namespace korvenel::testing {

struct TFittedLayout {
  int32_t Density;
  int32_t Measured;    // the text height of the fitted font at that density
  int32_t FontHeight;  // the fitted font's height
  TSize Client;
  std::array<TRect, 3> Panels;   // bubble, selection, quick; each panel's frame has its bounds
  std::array<TPoint, 3> Labels;  // the top-left corner of each panel's caption
  TRect Button;
};

inline const TFittedLayout FittedLayouts[] = {
    {120,
     16,
     -14,
     {692, 363},
     {RectOfSize(10, 30, 218, 286), RectOfSize(236, 30, 218, 286), RectOfSize(463, 30, 218, 286)},
     {{{10, 10}, {236, 10}, {463, 10}}},
     RectOfSize(591, 325, 92, 31)},
    {96,
     13,
     -11,
     {562, 295},
     {RectOfSize(8, 24, 177, 233), RectOfSize(192, 24, 177, 233), RectOfSize(376, 24, 177, 233)},
     {{{8, 8}, {192, 8}, {376, 8}}},
     RectOfSize(480, 264, 75, 25)},
    {144,
     20,
     -17,
     {865, 454},
     {TRect{13, 38, 285, 395}, TRect{295, 38, 568, 395}, TRect{579, 38, 851, 395}},
     {{{13, 13}, {295, 13}, {579, 13}}},
     TRect{739, 406, 854, 445}},
    {192,
     25,
     -22,
     {1081, 567},
     {TRect{16, 47, 356, 494}, TRect{369, 47, 709, 494}, TRect{723, 47, 1064, 494}},
     {{{16, 16}, {369, 16}, {723, 16}}},
     TRect{923, 508, 1067, 556}},
};

// The design itself.
inline const TFittedLayout& DesignLayout() {
  return FittedLayouts[0];
}

// The row for Density; a test program asking for a density without one stops at once.
inline const TFittedLayout& FittedLayoutAt(int32_t Density) {
  for (const TFittedLayout& layout : FittedLayouts)
    if (layout.Density == Density) return layout;
  std::abort();
}

}  // namespace korvenel::testing
