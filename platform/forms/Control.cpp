#include "platform/forms/Control.h"

#include <utility>

namespace korvenel {

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl() {
  SetParent(nullptr);
}

void TControl::SetParent(TControlParent* Parent) {
  if (Parent == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  FParent = Parent;
  if (FParent) FParent->InsertControl(this);
  BindCanvas();
}

// The form paints both the area the control leaves and the one it takes.
void TControl::SetBounds(const TRect& Bounds) {
  if (FParent) {
    FParent->Invalidate(FBounds);
    FParent->Invalidate(Bounds);
  }
  FBounds = Bounds;
  BindCanvas();
}

void TControl::BindCanvas() {
  if (!FParent) {
    FCanvas.Bind(nullptr, {}, {});
    return;
  }
  FCanvas.Bind(&FParent->Surface(), {FBounds.Left, FBounds.Top}, FBounds, &FParent->Fonts());
}

void TControl::SetEnabled(bool Enabled) {
  if (Enabled == FEnabled) return;
  FEnabled = Enabled;
  if (!FEnabled && Focused()) FParent->SetActiveControl(nullptr);
  EnabledChanged();
  Invalidate();
  NotifyAccessible(TAccessibleChange::Enabled);
}

void TControl::Invalidate() {
  if (FParent) FParent->Invalidate(FBounds);
}

void TControl::PaintIn(const TRegion& Areas) {
  if (!FParent || !Areas.Intersects(FBounds)) return;
  FCanvas.ClipTo(Areas);
  Paint();
  BindCanvas();
}

bool TControl::Focused() const {
  return FParent && FParent->ActiveControl() == this;
}

std::string TControl::AccessibleName() const {
  return AccessibleLabel ? AccessibleLabel->AccessibleName() : std::string();
}

void TControl::SetAccessibleDescription(std::string Description) {
  if (Description == FAccessibleDescription) return;
  FAccessibleDescription = std::move(Description);
  NotifyAccessible(TAccessibleChange::Description);
}

TAccessibleNode TControl::Accessible() const {
  TAccessibleNode node;
  node.Role = AccessibleRole();
  node.Name = AccessibleName();
  node.Description = FAccessibleDescription;
  node.States.Enabled = FEnabled;
  node.States.Focusable = CanFocus();
  node.States.Focused = Focused() && FParent->Active();
  node.States.Showing = FParent != nullptr;
  node.Bounds = FBounds;
  node.Action = AccessibleAction();
  return node;
}

void TControl::NotifyAccessible(TAccessibleChange Change) {
  if (FParent && AccessibleRole() != TAccessibleRole::None)
    FParent->AccessibleChanged(this, Change);
}

}  // namespace korvenel
