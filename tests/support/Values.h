#pragma once

// A panel's array as plain values, to compare and sort.

#include <algorithm>
#include <array>
#include <cstdint>

#include "sorting/SortData.h"

namespace korvenel::testing {

using TValues = std::array<int32_t, SortDataCount>;

// The values the array holds now.
inline TValues Snapshot(const TSortData& Data) {
  TValues values;
  std::copy(Data.begin(), Data.end(), values.begin());
  return values;
}

inline TValues Sorted(TValues Values) {
  std::sort(Values.begin(), Values.end());
  return Values;
}

}  // namespace korvenel::testing
