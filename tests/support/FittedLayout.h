#pragma once

// The program's window as it is fitted to a screen, for the tests of the scaling arithmetic,
// of fitting a form, and of the window itself: the hand-worked rows of
// tests/data/fitted_layouts.ini, which is built into the test program (and which the
// end-to-end tests and the benchmarks read too, through tests/e2e/window_layout.py). The design
// is the first row, at 120 pixels per inch, whose font's text is 16 high; at another density
// the font height follows the density and the layout the text height measured there.

#include <array>
#include <cstdint>
#include <vector>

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

// Every row, in the file's order. A file that cannot be read stops the test program at once,
// naming the line.
const std::vector<TFittedLayout>& FittedLayouts();

// The design itself.
const TFittedLayout& DesignLayout();

// The row for Density; a test program asking for a density without one stops at once.
const TFittedLayout& FittedLayoutAt(int32_t Density);

}  // namespace korvenel::testing
