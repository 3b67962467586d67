#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/forms/Display.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Region.h"
#include "platform/graphics/Types.h"

namespace korvenel {

class TControl;

// What a control needs of the form it is placed on. The form implements it and controls see
// no more of their form, so that the form depends on its controls and not they on it.
class TControlParent {
 public:
  virtual ~TControlParent() = default;

  // The pixels of the client area, which every control draws into, and the engine that
  // draws their text.
  virtual TSurface& Surface() = 0;
  virtual TFontEngine& Fonts() = 0;
  // The font and the background colour that the controls take as their own.
  virtual const TFont& ControlFont() const = 0;
  virtual TColor ControlColor() const = 0;
  // Whether the window is the active one, and the control with the keyboard focus: none when
  // the parent itself has it.
  virtual bool Active() const = 0;
  virtual TControl* ActiveControl() const = 0;
  virtual void SetActiveControl(TControl* Control) = 0;
  // Whether the focused control marks its focus (a button's dotted rectangle); a system may
  // hide the mark until the keyboard is used.
  virtual bool FocusCuesShown() const { return true; }
  // Records Area, in the parent's coordinates, to be painted before the parent next presents.
  virtual void Invalidate(const TRect& Area) = 0;
  // SetParent adds a control to the parent's controls, after those before it, and takes it
  // away again.
  virtual void InsertControl(TControl* Control) = 0;
  virtual void RemoveControl(TControl* Control) = 0;
  // Control's accessible Change has been made, for assistive technology to be told.
  virtual void AccessibleChanged(TControl* Control, TAccessibleChange Change) = 0;
};

// A visual component placed on a form. Every control draws into the form's surface through
// its own canvas, whose origin is the control's top-left corner and whose output is clipped
// to the control's bounds; the canvas can be used at any time on the main thread, and what
// is drawn outside a paint is presented once the current event or request has been handled.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* Owner);
  ~TControl() override;

  TControlParent* Parent() const { return FParent; }
  void SetParent(TControlParent* Parent);

  TRect BoundsRect() const { return FBounds; }
  void SetBounds(const TRect& Bounds);
  int32_t Left() const { return FBounds.Left; }
  int32_t Top() const { return FBounds.Top; }
  int32_t Width() const { return FBounds.Width(); }
  int32_t Height() const { return FBounds.Height(); }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Enabled);

  TCanvas* Canvas() { return &FCanvas; }

  // Whether the control takes input from the mouse (and may take the focus): an input control
  // (the button) is painted after every graphic one, so that it lies on top, and only input
  // controls are found under the pointer. Graphic controls are painted in creation order as
  // part of their form's background. Each kind of control says which it is.
  virtual bool IsInputControl() const = 0;
  // Draws the control on its canvas.
  virtual void Paint() {}
  // Paints the part of the control inside Areas, in its form's coordinates, with one call of
  // Paint: the canvas is clipped to them for the time of the paint. A control that touches
  // none of them is not painted.
  void PaintIn(const TRegion& Areas);
  // Marks the control's rectangle for painting; its form paints it before it next presents.
  void Invalidate();
  // Fits the control to what it shows (a label to its caption); most keep the size given.
  virtual void AdjustSize() {}

  // Input, for controls that take it. Points are in the control's own coordinates.
  virtual bool CanFocus() const { return false; }
  // Where the control comes in the focus order: lower numbers take the focus first.
  int32_t TabOrder = 0;
  virtual void MouseDown(TPoint) {}
  virtual void MouseMove(TPoint) {}
  virtual void MouseUp(TPoint) {}
  virtual void KeyDown(TKey) {}
  virtual void KeyUp(TKey) {}
  // Called when the control gains or loses the focus, or its form is (de)activated.
  virtual void FocusChanged() {}
  bool Focused() const;

  // What assistive technology is told of the control (Accessible.h). A control without a
  // role (a bevel) is not told of at all.
  virtual TAccessibleRole AccessibleRole() const { return TAccessibleRole::None; }
  // The control's own text, or else that of the control that labels it.
  virtual std::string AccessibleName() const;
  // The control that names it, as a caption names the panel under it; none when null.
  TControl* AccessibleLabel = nullptr;
  // A word or two on the control's state, which its owner keeps ("sorted"); empty at first.
  const std::string& AccessibleDescription() const { return FAccessibleDescription; }
  void SetAccessibleDescription(std::string Description);
  // The name of the control's one action, none when empty, and doing it.
  virtual std::string AccessibleAction() const { return {}; }
  virtual void DoAccessibleAction() {}
  // The node assistive technology reads: the above, the control's states and its bounds.
  TAccessibleNode Accessible() const;

 protected:
  virtual void EnabledChanged() {}
  void NotifyAccessible(TAccessibleChange Change);

 private:
  void BindCanvas();

  TControlParent* FParent = nullptr;
  TRect FBounds;
  bool FEnabled = true;
  TCanvas FCanvas;
  std::string FAccessibleDescription;
};

// A control with no input of its own, painted as part of its form's background: the mouse
// goes through it to the form, and it never takes the focus.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  bool IsInputControl() const final { return false; }
  bool CanFocus() const final { return false; }
};

}  // namespace korvenel
