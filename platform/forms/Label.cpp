/*
 * Sizes and paints a caption, taking the font from the parent anew each time.
 */
#include "platform/forms/Label.h"

#include <utility>

namespace korvenel {

// The comparison must precede the move; an equal caption is still measured and repainted, but not
// announced.
void TLabel::SetCaption(std::string Caption) {
  const bool renamed = Caption != FCaption;
  FCaption = std::move(Caption);
  AdjustSize();
  Invalidate();
  if (renamed) NotifyAccessible(TAccessibleChange::Name);
}

// Without a parent there is no font to measure in, so the bounds stay unchanged.
void TLabel::AdjustSize() {
  if (!Parent()) return;
  TCanvas* canvas = Canvas();
  canvas->Font = Parent()->ControlFont();
  const TTextExtent extent = canvas->TextExtent(FCaption);
  SetBounds(RectOfSize(Left(), Top(), extent.Width, extent.Height));
}

// Unlike AdjustSize, this requires a parent.
void TLabel::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font = Parent()->ControlFont();
  canvas->Brush.Color = Parent()->ControlColor();
  canvas->FillRect({0, 0, Width(), Height()});
  canvas->TextOut(0, 0, FCaption);
}

}  // namespace korvenel
