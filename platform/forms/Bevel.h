#pragma once

#include "platform/forms/Control.h"

namespace korvenel {

enum class TBevelStyle { bsLowered, bsRaised };

// A frame drawn with no fill: a lowered box has its left column and top row in the button
// shadow colour and its right column and bottom row in the button highlight colour.
class TBevel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

  TBevelStyle Style = TBevelStyle::bsLowered;

  void Paint() override;
};

}  // namespace korvenel
