#include "platform/forms/Bevel.h"

namespace korvenel {

void TBevel::Paint() {
  const bool lowered = Style == TBevelStyle::bsLowered;
  const TColor upper = lowered ? clBtnShadow : clBtnHighlight;
  const TColor lower = lowered ? clBtnHighlight : clBtnShadow;
  const int32_t right = Width() - 1;
  const int32_t bottom = Height() - 1;
  TCanvas* canvas = Canvas();
  // A polyline leaves out its last point, so the first line covers the left column whole
  // and the top row up to x = width - 2, and the second the right column whole and the
  // bottom row from x = 1: no pixel is drawn twice.
  canvas->Pen.Color = upper;
  canvas->Polyline({{0, bottom}, {0, 0}, {right, 0}});
  canvas->Pen.Color = lower;
  canvas->Polyline({{right, 0}, {right, bottom}, {0, bottom}});
}

}  // namespace korvenel
