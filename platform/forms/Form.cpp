#include "platform/forms/Form.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace korvenel {

namespace {

// A form's application is its owner: without one it would have no display to be shown on.
TFormHost& HostOf(TComponent* Owner) {
  auto* host = dynamic_cast<TFormHost*>(Owner);
  if (!host) throw std::invalid_argument("a form's owner must be the application");
  return *host;
}

}  // namespace

TForm::TForm(TComponent* Owner) : TComponent(Owner), FHost(HostOf(Owner)) {}

TForm::~TForm() {
  if (FWindowMade) FHost.Display().SetAccessibleModel(nullptr);
  // The components go first, while the control list they leave is still here.
  while (!Components().empty())
    delete Components().back();
  if (FWindowMade) FHost.Display().DestroyWindow();
  FHost.FormDestroyed(*this);
}

void TForm::InsertControl(TControl* Control) {
  FControls.push_back(Control);
}

void TForm::RemoveControl(TControl* Control) {
  std::erase(FControls, Control);
  if (FActiveControl == Control) FActiveControl = nullptr;
  if (FMouseCapture == Control) FMouseCapture = nullptr;
}

void TForm::AfterConstruction() {
  FitToScreen();
  FSurface.Resize(ClientWidth, ClientHeight, ColorToRGB(Color));
  TWindowParams params;
  params.ClientWidth = ClientWidth;
  params.ClientHeight = ClientHeight;
  params.Caption = Caption;
  params.AppTitle = FHost.AppTitle();
  params.Icon = FHost.AppIcon();
  params.Background = ColorToRGB(Color);
  FHost.Display().CreateWindow(params);
  FWindowMade = true;
  FHost.Display().SetAccessibleModel(this);
  if (OnCreate) OnCreate(this);
}

void TForm::Show() {
  if (FVisible) return;
  FVisible = true;
  // The window's first focus goes to the focusable control with the lowest tab order.
  if (!FActiveControl) FocusNext();
  FHost.Display().ShowWindow();
}

void TForm::Close() {
  FHost.CloseForm(*this);
}

void TForm::PaintAll() {
  FDamage.Clear();
  PaintAreas(TRegion(FSurface.Bounds()));
}

void TForm::PaintAreas(const TRegion& Areas) {
  for (const TRect& area : Areas.Rects())
    FSurface.Fill(area, ColorToRGB(Color));
  for (TControl* control : FControls)
    if (!control->IsInputControl()) control->PaintIn(Areas);
  for (TControl* control : FControls)
    if (control->IsInputControl()) control->PaintIn(Areas);
}

void TForm::Repaint() {
  PaintAll();
  PresentChanges();
}

void TForm::Invalidate(const TRect& Area) {
  FDamage.Add(Area.Intersect(FSurface.Bounds()));
}

// A hidden form keeps its damage: the paint that comes with showing it covers everything.
// The damage is taken before it is painted, so that a paint that damages again is painted by
// the next call.
void TForm::PresentChanges() {
  if (FVisible && !FDamage.IsEmpty()) PaintAreas(FDamage.Take());
  if (FVisible && !FSurface.Dirty().IsEmpty())
    FHost.Display().PresentAreas(FSurface, FSurface.Dirty().Rects());
  FSurface.Dirty().Clear();
}

void TForm::SetActiveControl(TControl* Control) {
  if (Control == FActiveControl) return;
  TControl* previous = FActiveControl;
  FActiveControl = Control;
  if (previous) previous->FocusChanged();
  if (FActiveControl) FActiveControl->FocusChanged();
  // A control of a window that is not the active one has no focus to lose or gain.
  if (!FActive) return;
  if (previous) AccessibleChanged(previous, TAccessibleChange::Focused);
  if (FActiveControl) AccessibleChanged(FActiveControl, TAccessibleChange::Focused);
}

void TForm::SetActive(bool Active) {
  if (Active == FActive) return;
  FActive = Active;
  if (FActiveControl) FActiveControl->FocusChanged();
  FHost.Display().AccessibleChanged(0, TAccessibleChange::Active);
  if (FActiveControl) AccessibleChanged(FActiveControl, TAccessibleChange::Focused);
}

int32_t TForm::AccessibleCount() const {
  int32_t count = 1;
  for (const TControl* control : FControls)
    if (control->AccessibleRole() != TAccessibleRole::None) ++count;
  return count;
}

TAccessibleNode TForm::AccessibleNode(int32_t Index) const {
  if (const TControl* control = AccessibleControl(Index)) return control->Accessible();
  TAccessibleNode node;
  if (Index != 0) return node;
  node.Role = TAccessibleRole::Window;
  node.Name = Caption;
  node.States.Active = FActive;
  node.States.Showing = FVisible;
  node.Bounds = {0, 0, ClientWidth, ClientHeight};
  return node;
}

TControl* TForm::AccessibleControl(int32_t Index) const {
  int32_t index = 0;
  for (TControl* control : FControls)
    if (control->AccessibleRole() != TAccessibleRole::None && ++index == Index) return control;
  return nullptr;
}

int32_t TForm::AccessibleIndex(const TControl* Control) const {
  int32_t index = 0;
  for (const TControl* control : FControls) {
    const bool accessible = control->AccessibleRole() != TAccessibleRole::None;
    if (accessible) ++index;
    if (control == Control) return accessible ? index : -1;
  }
  return -1;
}

// A renamed label renames the controls it labels too.
void TForm::AccessibleChanged(TControl* Control, TAccessibleChange Change) {
  if (!FWindowMade) return;
  const int32_t index = AccessibleIndex(Control);
  if (index > 0) FHost.Display().AccessibleChanged(index, Change);
  if (Change != TAccessibleChange::Name) return;
  for (TControl* control : FControls)
    if (control->AccessibleLabel == Control) AccessibleChanged(control, Change);
}

void TForm::FocusNext() {
  // The controls that can take the focus, in tab order; equal numbers keep creation order.
  std::vector<TControl*> order;
  for (TControl* control : FControls)
    if (control->CanFocus() && control->Enabled()) order.push_back(control);
  if (order.empty()) return;
  std::stable_sort(order.begin(), order.end(),
                   [](TControl* A, TControl* B) { return A->TabOrder < B->TabOrder; });
  auto current = std::find(order.begin(), order.end(), FActiveControl);
  const bool wrap = current == order.end() || current + 1 == order.end();
  SetActiveControl(wrap ? order.front() : *(current + 1));
}

TControl* TForm::ControlAt(TPoint Point) const {
  // Only input controls take the mouse; they lie on top of the graphic ones.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
    if ((*it)->IsInputControl() && (*it)->BoundsRect().Contains(Point)) return *it;
  return nullptr;
}

void TForm::HandleEvent(const TDisplayEvent& Event) {
  using K = TDisplayEvent::TKind;
  switch (Event.Kind) {
    case K::Expose:
      // Only what the system lost is painted again, from the current state. The rest of the
      // window shows what was presented last, which is as current: every change is presented
      // before the loop takes its next events.
      for (const TRect& area : Event.Areas.Rects())
        Invalidate(area);
      break;
    case K::MouseDown:
    case K::MouseMove:
    case K::MouseUp:
      MouseEvent(Event);
      break;
    case K::KeyDown:
    case K::KeyUp:
      KeyEvent(Event);
      break;
    case K::FocusIn:
    case K::FocusOut:
      SetActive(Event.Kind == K::FocusIn);
      break;
    case K::Close:
      Close();
      break;
    case K::Action:
      // As a click would, an action does nothing on a disabled control.
      if (TControl* control = AccessibleControl(Event.Target); control && control->Enabled())
        control->DoAccessibleAction();
      break;
    case K::FocusRequest:
      // As Tab would; a control that cannot take the focus now is left as it is.
      if (TControl* control = AccessibleControl(Event.Target);
          control && control->CanFocus() && control->Enabled())
        SetActiveControl(control);
      break;
    default:
      break;
  }
}

void TForm::MouseEvent(const TDisplayEvent& Event) {
  const TPoint point{Event.X, Event.Y};
  TControl* target = FMouseCapture ? FMouseCapture : ControlAt(point);
  if (!target || !target->Enabled()) {
    if (Event.Kind == TDisplayEvent::TKind::MouseUp) FMouseCapture = nullptr;
    return;
  }
  const TPoint local{point.X - target->Left(), point.Y - target->Top()};
  switch (Event.Kind) {
    case TDisplayEvent::TKind::MouseDown:
      FMouseCapture = target;
      if (target->CanFocus()) SetActiveControl(target);
      target->MouseDown(local);
      break;
    case TDisplayEvent::TKind::MouseMove:
      target->MouseMove(local);
      break;
    default:
      FMouseCapture = nullptr;
      target->MouseUp(local);
      break;
  }
}

void TForm::KeyEvent(const TDisplayEvent& Event) {
  if (Event.Kind == TDisplayEvent::TKind::KeyDown && Event.Key == TKey::Tab) {
    FocusNext();
    return;
  }
  if (!FActiveControl || !FActiveControl->Enabled()) return;
  if (Event.Kind == TDisplayEvent::TKind::KeyDown)
    FActiveControl->KeyDown(Event.Key);
  else
    FActiveControl->KeyUp(Event.Key);
}

}  // namespace korvenel
