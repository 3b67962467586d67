#pragma once

#include "platform/forms/Control.h"

namespace korvenel {

// A rectangle its owner draws in: OnPaint runs at every paint, after the form has painted
// its background; the paint box itself erases nothing.
class TPaintBox : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

  TNotifyEvent OnPaint;

  void Paint() override;

  // An image, named by the control that labels it.
  TAccessibleRole AccessibleRole() const override { return TAccessibleRole::Image; }
};

}  // namespace korvenel
