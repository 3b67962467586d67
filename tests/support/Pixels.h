#pragma once

// What a panel shows on a screen: its bars, read back pixel by pixel. A bar is the value's
// length of red from the panel's left edge, value i on the panel's row 2 i + 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/forms/PaintBox.h"
#include "platform/graphics/Surface.h"
#include "tests/support/Values.h"

namespace korvenel::testing {

// How many pixels of the panel's row Y (from its top), from its left edge, are red on Screen.
inline int32_t RedRun(const TSurface& Screen, const TPaintBox& Panel, int32_t Y) {
  const TPixel* row = Screen.Row(Panel.Top() + Y) + Panel.Left();
  int32_t x = 0;
  while (x < Panel.Width() && row[x] == clRed)
    ++x;
  return x;
}

// Whether Panel shows exactly Values as bars on Screen, and no other red: on a bar's row a red
// run of its length and nothing red after it, on every other row no red at all. The rows that
// meet Hidden (something over the panel) are passed over.
inline ::testing::AssertionResult ShowsBars(const TSurface& Screen, const TPaintBox& Panel,
                                            std::span<const int32_t> Values,
                                            const TRect& Hidden = {}) {
  for (int32_t y = 0; y < Panel.Height(); ++y) {
    const TRect row{Panel.Left(), Panel.Top() + y, Panel.Left() + Panel.Width(),
                    Panel.Top() + y + 1};
    if (!row.Intersect(Hidden).IsEmpty()) continue;
    const bool bar = y % 2 == 1 && y / 2 < static_cast<int32_t>(Values.size());
    const int32_t length = bar ? Values[y / 2] : 0;
    const TPixel* pixels = Screen.Row(row.Top) + row.Left;
    for (int32_t x = 0; x < Panel.Width(); ++x) {
      if ((pixels[x] == clRed) == (x < length)) continue;
      const int32_t run = RedRun(Screen, Panel, y);
      return ::testing::AssertionFailure()
             << Panel.Name << " row " << y << ": a red run of " << run << " where the bar is "
             << length << " long, " << (x < length ? "no red" : "red") << " at x = " << x;
    }
  }
  return ::testing::AssertionSuccess();
}

// Whether Panel shows Inside's bars on Screen at every pixel within Areas (screen coordinates)
// and Outside's at every other: what a paint of those areas alone leaves after the values
// changed from Outside to Inside.
inline ::testing::AssertionResult ShowsBarsIn(const TSurface& Screen, const TPaintBox& Panel,
                                              std::span<const TRect> Areas,
                                              std::span<const int32_t> Inside,
                                              std::span<const int32_t> Outside) {
  for (int32_t y = 0; y < Panel.Height(); ++y) {
    const TPixel* pixels = Screen.Row(Panel.Top() + y) + Panel.Left();
    for (int32_t x = 0; x < Panel.Width(); ++x) {
      const TPoint at{Panel.Left() + x, Panel.Top() + y};
      const bool inside =
          std::any_of(Areas.begin(), Areas.end(), [&](const TRect& A) { return A.Contains(at); });
      const std::span<const int32_t> values = inside ? Inside : Outside;
      const bool bar = y % 2 == 1 && y / 2 < static_cast<int32_t>(values.size());
      const int32_t length = bar ? values[y / 2] : 0;
      if ((pixels[x] == clRed) == (x < length)) continue;
      return ::testing::AssertionFailure()
             << Panel.Name << " at " << x << "," << y << (inside ? ", inside" : ", outside")
             << " the areas: the bar there is " << length << " long, and the pixel "
             << (x < length ? "is not red" : "is red");
    }
  }
  return ::testing::AssertionSuccess();
}

// The values Panel shows on Screen: the red run of each bar's row.
inline TValues ShownBars(const TSurface& Screen, const TPaintBox& Panel) {
  TValues values{};
  for (int32_t i = 0; i < SortDataCount; ++i)
    values[i] = RedRun(Screen, Panel, 2 * i + 1);
  return values;
}

}  // namespace korvenel::testing
