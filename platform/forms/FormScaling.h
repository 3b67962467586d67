#pragma once

#include <cstdint>

#include "platform/graphics/Types.h"

namespace korvenel {

// Value * Num / Den rounded to the nearest integer, halves away from zero. Den is positive.
int32_t ScaleValue(int32_t Value, int32_t Num, int32_t Den);

// Each edge of Rect scaled by Num / Den on its own, so that neighbouring rectangles that
// share an edge still share it.
TRect ScaleRect(const TRect& Rect, int32_t Num, int32_t Den);

// The font height a layout designed at DesignDensity takes on a screen of ScreenDensity.
inline int32_t ScaleFontHeight(int32_t Height, int32_t ScreenDensity, int32_t DesignDensity) {
  return ScaleValue(Height, ScreenDensity, DesignDensity);
}

}  // namespace korvenel
