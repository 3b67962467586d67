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

// How many positions hold another value in Now than in Before: at most 2 while one exchange
// is made, whichever of its stores have happened.
inline int32_t Moved(const TValues& Now, const TValues& Before) {
  int32_t moved = 0;
  for (size_t i = 0; i < Now.size(); ++i)
    moved += Now[i] != Before[i];
  return moved;
}

}  // namespace korvenel::testing
