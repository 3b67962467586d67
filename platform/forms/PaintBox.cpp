#include "platform/forms/PaintBox.h"

#include "platform/forms/Form.h"

namespace korvenel {

void TPaintBox::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font = Parent()->Font;
  canvas->Brush.Color = Parent()->Color;
  if (OnPaint) OnPaint(this);
}

}  // namespace korvenel
