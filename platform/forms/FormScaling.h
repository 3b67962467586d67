#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/graphics/Types.h"

namespace korvenel {

// Value * Num / Den rounded to the nearest integer, halves away from zero. Den is positive.
int32_t ScaleValue(int32_t Value, int32_t Num, int32_t Den);

// Each edge of Rect scaled by Num / Den on its own, so that neighbouring rectangles that
// share an edge still share it.
TRect ScaleRect(const TRect& Rect, int32_t Num, int32_t Den);

// The densities of real screens, in pixels per inch: from 72, that of the first desktop
// screens, to 480, five times the common 96 and four times 120, which is the largest scaling
// Windows offers and more than any desktop's text setting asks for.
constexpr int32_t MinLayoutDensity = 72;
constexpr int32_t MaxLayoutDensity = 480;

// The density a form is laid out for on a screen that reports ScreenDensity. A display passes
// on what the system says (X11's Xft.dpi is any number someone typed); a layout for 6000 would
// be a window of tens of thousands of pixels a side, more than the server takes in one image,
// and one for 5 would squeeze the controls to nothing. Either is laid out for the nearest
// real density instead.
inline int32_t LayoutDensity(int32_t ScreenDensity) {
  return std::clamp(ScreenDensity, MinLayoutDensity, MaxLayoutDensity);
}

// The font height a layout designed at DesignDensity takes on a screen of ScreenDensity.
inline int32_t ScaleFontHeight(int32_t Height, int32_t ScreenDensity, int32_t DesignDensity) {
  return ScaleValue(Height, ScreenDensity, DesignDensity);
}

}  // namespace korvenel
