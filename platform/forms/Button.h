#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace korvenel {

// A push button. A press and release of the mouse inside it, or Space or Enter while it has
// the focus, clicks it once. A disabled button takes no input and draws its caption greyed;
// disabling the focused button gives the focus to the form.
class TButton : public TControl {
 public:
  using TControl::TControl;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string Caption);
  TNotifyEvent OnClick;

  // Runs OnClick, as a press does; a disabled button ignores it.
  void Click();
  // Whether the button is drawn pushed in: the mouse pressed inside it and still there, or
  // Space held down.
  bool Pressed() const;

  bool IsInputControl() const override { return true; }
  bool CanFocus() const override { return true; }
  void Paint() override;
  void MouseDown(TPoint Point) override;
  void MouseMove(TPoint Point) override;
  void MouseUp(TPoint Point) override;
  void KeyDown(TKey Key) override;
  void KeyUp(TKey Key) override;
  void FocusChanged() override;

  // A push button named by its caption, whose action clicks it.
  TAccessibleRole AccessibleRole() const override { return TAccessibleRole::PushButton; }
  std::string AccessibleName() const override { return FCaption; }
  std::string AccessibleAction() const override { return "click"; }
  void DoAccessibleAction() override { Click(); }

 protected:
  void EnabledChanged() override;

 private:
  void PaintCaption(TCanvas& Canvas);
  bool Inside(TPoint Point) const;
  void SetPressState(bool MouseDown, bool MouseInside, bool SpaceDown);

  std::string FCaption;
  bool FMouseDown = false;
  bool FMouseInside = false;
  bool FSpaceDown = false;
};

}  // namespace korvenel
