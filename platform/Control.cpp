/*
 * Ties a control to its form and keeps its canvas bound to the form's surface. A change of parent
 * or bounds binds the canvas again, and without a parent the canvas has no surface.
 */
#include "platform/Control.h"

#include "platform/Form.h"

namespace korvenel {

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl() {
  SetParent(nullptr);
}

void TControl::SetParent(TForm* Parent) {
  if (Parent == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  FParent = Parent;
  if (FParent) FParent->InsertControl(this);
  BindCanvas();
}

void TControl::SetBounds(const TRect& Bounds) {
  FBounds = Bounds;
  BindCanvas();
}

void TControl::BindCanvas() {
  if (!FParent) {
    FCanvas.Bind(nullptr, {}, {});
    return;
  }
  FCanvas.Bind(&FParent->Surface(), {FBounds.Left, FBounds.Top}, FBounds);
}

void TControl::SetEnabled(bool Enabled) {
  if (Enabled == FEnabled) return;
  FEnabled = Enabled;
  // FEnabled is already false here, and focus is given up before the repaint below.
  if (!FEnabled && Focused()) FParent->SetActiveControl(nullptr);
  EnabledChanged();
  Invalidate();
}

void TControl::Invalidate() {
  if (FParent && FParent->Visible()) Paint();
}

bool TControl::Focused() const {
  return FParent && FParent->ActiveControl() == this;
}

}  // namespace korvenel
