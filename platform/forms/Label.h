#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace korvenel {

// A line of text on the form's background: opaque, left-aligned, sized to its caption in
// the form's font.
class TLabel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string Caption);
  // Makes the label exactly as large as its caption in its form's font.
  void AdjustSize() override;

  void Paint() override;

  TAccessibleRole AccessibleRole() const override { return TAccessibleRole::Label; }
  std::string AccessibleName() const override { return FCaption; }

 private:
  std::string FCaption;
};

}  // namespace korvenel
