/*
 * Sets the canvas to the parent's font and colour before the owner draws.
 */
#include "platform/forms/PaintBox.h"

namespace korvenel {

void TPaintBox::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font = Parent()->ControlFont();
  canvas->Brush.Color = Parent()->ControlColor();
  if (OnPaint) OnPaint(this);
}

}  // namespace korvenel
