#pragma once

#include <array>
#include <cstdint>

#include "platform/core/SharedInt32.h"

namespace korvenel {

// One data set: the values a sort works on, which are also the lengths of their bars.
constexpr int32_t SortDataCount = 115;
constexpr int32_t SortValueLimit = 170;  // values are 0 .. SortValueLimit - 1

// A panel's array. Its elements are read by paints on the main thread while the array's
// worker exchanges them, hence the shared element type.
using TSortData = std::array<TSharedInt32, SortDataCount>;

}  // namespace korvenel
