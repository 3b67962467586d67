/*
 * Fits a form to its screen in two passes: the font height follows the density, then the client
 * area and controls follow the measured height of that resized font.
 */
#include "platform/forms/FormScaling.h"

#include <cstdlib>

#include "platform/forms/Form.h"
#include "platform/graphics/Font.h"

namespace korvenel {

int32_t ScaleValue(int32_t Value, int32_t Num, int32_t Den) {
  const int64_t product = int64_t{Value} * Num;
  // Doubling both terms keeps the half exact for an odd Den. For -5 * 1 / 2 this gives (10 + 2) /
  // 4 = 3, returned as -3.
  const int64_t magnitude = (2 * std::llabs(product) + Den) / (2 * int64_t{Den});
  return static_cast<int32_t>(product < 0 ? -magnitude : magnitude);
}

TRect ScaleRect(const TRect& Rect, int32_t Num, int32_t Den) {
  return {ScaleValue(Rect.Left, Num, Den), ScaleValue(Rect.Top, Num, Den),
          ScaleValue(Rect.Right, Num, Den), ScaleValue(Rect.Bottom, Num, Den)};
}

// Afterwards PixelsPerInch and TextHeight describe the fitted layout, so fitting it again
// changes nothing.
void TForm::FitToScreen() {
  const int32_t density = LayoutDensity(FHost.Display().PixelsPerInch());
  if (density != PixelsPerInch && PixelsPerInch > 0) {
    Font.Height = ScaleFontHeight(Font.Height, density, PixelsPerInch);
    PixelsPerInch = density;
  }
  const int32_t measured = Fonts().Measure(Font, "0").Height;
  if (measured != TextHeight && TextHeight > 0) {
    ClientWidth = ScaleValue(ClientWidth, measured, TextHeight);
    ClientHeight = ScaleValue(ClientHeight, measured, TextHeight);
    for (TControl* control : FControls)
      control->SetBounds(ScaleRect(control->BoundsRect(), measured, TextHeight));
    TextHeight = measured;
  }
  // Runs last, so a control that sizes itself to its text replaces its scaled bounds with measured
  // ones.
  for (TControl* control : FControls)
    control->AdjustSize();
}

}  // namespace korvenel
