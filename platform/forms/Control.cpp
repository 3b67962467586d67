#include "platform/forms/Control.h"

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
}

void TControl::Invalidate() {
  if (FParent) FParent->Invalidate(FBounds);
}

void TControl::PaintIn(const TRect& Area) {
  const TRect clip = FBounds.Intersect(Area);
  if (!FParent || clip.IsEmpty()) return;
  FCanvas.Bind(&FParent->Surface(), {FBounds.Left, FBounds.Top}, clip, &FParent->Fonts());
  Paint();
  BindCanvas();
}

bool TControl::Focused() const {
  return FParent && FParent->ActiveControl() == this;
}

}  // namespace korvenel
