#include "platform/win32/Win32Accessibility.h"

#include <string>

namespace korvenel {

namespace {

BSTR MakeBstr(const std::string& Text) {
  const std::wstring wide = Widen(Text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// A text property: S_FALSE and no string when the node has none, as MSAA asks.
HRESULT GiveText(const std::string& Text, BSTR* Out) {
  if (!Out) return E_POINTER;
  *Out = nullptr;
  if (Text.empty()) return S_FALSE;
  *Out = MakeBstr(Text);
  return *Out ? S_OK : E_OUTOFMEMORY;
}

void GiveChildId(LONG Id, VARIANT* Out) {
  Out->vt = VT_I4;
  Out->lVal = Id;
}

}  // namespace

int32_t FocusedControl(const TAccessibleModel& Model) {
  for (int32_t index = 1; index < Model.AccessibleCount(); ++index)
    if (Model.AccessibleNode(index).States.Focused) return index;
  return 0;
}

LONG MsaaRole(TAccessibleRole Role) {
  switch (Role) {
    // The window is a fixed dialog frame: a dialog's client area is what screen readers read
    // out whole (its captions) when it comes up.
    case TAccessibleRole::Window:
      return ROLE_SYSTEM_DIALOG;
    case TAccessibleRole::Label:
      return ROLE_SYSTEM_STATICTEXT;
    case TAccessibleRole::Image:
      return ROLE_SYSTEM_GRAPHIC;
    case TAccessibleRole::PushButton:
      return ROLE_SYSTEM_PUSHBUTTON;
    case TAccessibleRole::None:
      break;
  }
  return ROLE_SYSTEM_CLIENT;
}

// The window's client area has the focus when the window is active and none of its controls
// has it; a caption is read-only text, as a native static control says.
LONG MsaaState(const TAccessibleNode& Node, bool AChildIsFocused) {
  LONG state = 0;
  if (!Node.States.Enabled) state |= STATE_SYSTEM_UNAVAILABLE;
  if (!Node.States.Showing) state |= STATE_SYSTEM_INVISIBLE;
  if (Node.Role == TAccessibleRole::Window) {
    state |= STATE_SYSTEM_FOCUSABLE;
    if (Node.States.Active && !AChildIsFocused) state |= STATE_SYSTEM_FOCUSED;
    return state;
  }
  if (Node.Role == TAccessibleRole::Label) state |= STATE_SYSTEM_READONLY;
  if (Node.States.Focusable) state |= STATE_SYSTEM_FOCUSABLE;
  if (Node.States.Focused) state |= STATE_SYSTEM_FOCUSED;
  return state;
}

std::string MsaaDefaultAction(const std::string& Action) {
  return Action == "click" ? std::string("Press") : Action;
}

void TWin32Accessible::Detach() {
  FModel = nullptr;
  FHost = nullptr;
}

HRESULT TWin32Accessible::NodeOf(const VARIANT& Child, int32_t& Index) const {
  if (!FModel || !FHost) return CO_E_OBJNOTCONNECTED;
  if (Child.vt != VT_I4) return E_INVALIDARG;
  if (Child.lVal < 0 || Child.lVal >= FModel->AccessibleCount()) return E_INVALIDARG;
  Index = Child.lVal;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IUnknown and IDispatch
// ---------------------------------------------------------------------------------------------

HRESULT TWin32Accessible::QueryInterface(REFIID Id, void** Object) {
  if (!Object) return E_POINTER;
  if (IsEqualIID(Id, IID_IUnknown) || IsEqualIID(Id, IID_IDispatch) ||
      IsEqualIID(Id, IID_IAccessible)) {
    *Object = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *Object = nullptr;
  return E_NOINTERFACE;
}

ULONG TWin32Accessible::AddRef() {
  return ++FReferences;
}

ULONG TWin32Accessible::Release() {
  const ULONG left = --FReferences;
  if (left == 0) delete this;
  return left;
}

HRESULT TWin32Accessible::GetTypeInfoCount(UINT* Count) {
  if (!Count) return E_POINTER;
  *Count = 0;
  return S_OK;
}

HRESULT TWin32Accessible::GetTypeInfo(UINT, LCID, ITypeInfo** Info) {
  if (Info) *Info = nullptr;
  return E_NOTIMPL;
}

HRESULT TWin32Accessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT TWin32Accessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
  return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------------
// The tree
// ---------------------------------------------------------------------------------------------

// The window's own object (its frame, title bar and system menu), which the system makes.
HRESULT TWin32Accessible::get_accParent(IDispatch** Parent) {
  if (!Parent) return E_POINTER;
  *Parent = nullptr;
  if (!FModel || !FHost) return CO_E_OBJNOTCONNECTED;
  return AccessibleObjectFromWindow(FHost->AccessibleWindow(), static_cast<DWORD>(OBJID_WINDOW),
                                    IID_IDispatch, reinterpret_cast<void**>(Parent));
}

HRESULT TWin32Accessible::get_accChildCount(LONG* Count) {
  if (!Count) return E_POINTER;
  *Count = 0;
  if (!FModel || !FHost) return CO_E_OBJNOTCONNECTED;
  *Count = FModel->AccessibleCount() - 1;
  return S_OK;
}

// Every child is a simple element: it has no object of its own.
HRESULT TWin32Accessible::get_accChild(VARIANT Child, IDispatch** Object) {
  if (!Object) return E_POINTER;
  *Object = nullptr;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  return S_FALSE;
}

// Next and previous among the children, first and last from the window; the spatial
// directions are not offered.
HRESULT TWin32Accessible::accNavigate(LONG Direction, VARIANT Start, VARIANT* End) {
  if (!End) return E_POINTER;
  VariantInit(End);
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Start, index); FAILED(valid)) return valid;
  const int32_t count = FModel->AccessibleCount();
  int32_t to = -1;
  switch (Direction) {
    case NAVDIR_FIRSTCHILD:
      if (index != 0) return E_INVALIDARG;
      to = count > 1 ? 1 : -1;
      break;
    case NAVDIR_LASTCHILD:
      if (index != 0) return E_INVALIDARG;
      to = count > 1 ? count - 1 : -1;
      break;
    case NAVDIR_NEXT:
      if (index == 0) return DISP_E_MEMBERNOTFOUND;
      to = index + 1 < count ? index + 1 : -1;
      break;
    case NAVDIR_PREVIOUS:
      if (index == 0) return DISP_E_MEMBERNOTFOUND;
      to = index > 1 ? index - 1 : -1;
      break;
    case NAVDIR_UP:
    case NAVDIR_DOWN:
    case NAVDIR_LEFT:
    case NAVDIR_RIGHT:
      return DISP_E_MEMBERNOTFOUND;
    default:
      return E_INVALIDARG;
  }
  if (to < 0) return S_FALSE;
  GiveChildId(ChildId(to), End);
  return S_OK;
}

// The topmost node under a point of the screen: the controls later in the model lie on top.
HRESULT TWin32Accessible::accHitTest(LONG Left, LONG Top, VARIANT* Child) {
  if (!Child) return E_POINTER;
  VariantInit(Child);
  if (!FModel || !FHost) return CO_E_OBJNOTCONNECTED;
  POINT point{Left, Top};
  ScreenToClient(FHost->AccessibleWindow(), &point);
  const TPoint at{point.x, point.y};
  if (!FModel->AccessibleNode(0).Bounds.Contains(at)) return S_FALSE;
  for (int32_t index = FModel->AccessibleCount() - 1; index > 0; --index)
    if (FModel->AccessibleNode(index).Bounds.Contains(at)) {
      GiveChildId(ChildId(index), Child);
      return S_OK;
    }
  GiveChildId(CHILDID_SELF, Child);
  return S_OK;
}

HRESULT TWin32Accessible::get_accFocus(VARIANT* Focus) {
  if (!Focus) return E_POINTER;
  VariantInit(Focus);
  if (!FModel || !FHost) return CO_E_OBJNOTCONNECTED;
  const int32_t focused = FocusedControl(*FModel);
  if (focused == 0 && !FModel->AccessibleNode(0).States.Active) return S_FALSE;
  GiveChildId(ChildId(focused), Focus);
  return S_OK;
}

// Nothing here can be selected.
HRESULT TWin32Accessible::get_accSelection(VARIANT* Selection) {
  if (!Selection) return E_POINTER;
  VariantInit(Selection);
  if (!FModel || !FHost) return CO_E_OBJNOTCONNECTED;
  return S_FALSE;
}

// Only the focus moves: nothing here can be selected. A node that never takes the focus (the
// window, a label) is a wrong argument; a control that cannot take it now (disabled) is left
// unfocused. The focus moves as the program's next event, as Tab would move it.
HRESULT TWin32Accessible::accSelect(LONG Flags, VARIANT Child) {
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  if ((Flags & ~SELFLAG_TAKEFOCUS) != 0) return E_INVALIDARG;
  if (Flags == SELFLAG_NONE) return S_OK;
  const TAccessibleNode node = FModel->AccessibleNode(index);
  if (!node.States.Focusable) return E_INVALIDARG;
  if (!node.States.CanTakeFocus()) return S_FALSE;
  FHost->PostAccessibleRequest(TDisplayEvent::FocusRequestEvent(index));
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// A node's properties
// ---------------------------------------------------------------------------------------------

HRESULT TWin32Accessible::get_accName(VARIANT Child, BSTR* Name) {
  if (Name) *Name = nullptr;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  return GiveText(FModel->AccessibleNode(index).Name, Name);
}

HRESULT TWin32Accessible::get_accDescription(VARIANT Child, BSTR* Description) {
  if (Description) *Description = nullptr;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  return GiveText(FModel->AccessibleNode(index).Description, Description);
}

HRESULT TWin32Accessible::get_accRole(VARIANT Child, VARIANT* Role) {
  if (!Role) return E_POINTER;
  VariantInit(Role);
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  GiveChildId(MsaaRole(FModel->AccessibleNode(index).Role), Role);
  return S_OK;
}

HRESULT TWin32Accessible::get_accState(VARIANT Child, VARIANT* State) {
  if (!State) return E_POINTER;
  VariantInit(State);
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  const bool childFocused = index == 0 && FocusedControl(*FModel) != 0;
  GiveChildId(MsaaState(FModel->AccessibleNode(index), childFocused), State);
  return S_OK;
}

// In screen coordinates, as the window is now.
HRESULT TWin32Accessible::accLocation(LONG* Left, LONG* Top, LONG* Width, LONG* Height,
                                      VARIANT Child) {
  if (!Left || !Top || !Width || !Height) return E_POINTER;
  *Left = *Top = *Width = *Height = 0;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  const TRect bounds = FModel->AccessibleNode(index).Bounds;
  POINT origin{bounds.Left, bounds.Top};
  ClientToScreen(FHost->AccessibleWindow(), &origin);
  *Left = origin.x;
  *Top = origin.y;
  *Width = bounds.Width();
  *Height = bounds.Height();
  return S_OK;
}

HRESULT TWin32Accessible::get_accDefaultAction(VARIANT Child, BSTR* Action) {
  if (Action) *Action = nullptr;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  return GiveText(MsaaDefaultAction(FModel->AccessibleNode(index).Action), Action);
}

// The action is posted to the program's loop, which takes it as it takes a click: never run
// inside the client's call. A disabled control, like one without an action, has none to do.
HRESULT TWin32Accessible::accDoDefaultAction(VARIANT Child) {
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  const TAccessibleNode node = FModel->AccessibleNode(index);
  if (node.Action.empty() || !node.States.Enabled) return DISP_E_MEMBERNOTFOUND;
  FHost->PostAccessibleRequest(TDisplayEvent::ActionEvent(index));
  return S_OK;
}

HRESULT TWin32Accessible::get_accValue(VARIANT Child, BSTR* Value) {
  if (Value) *Value = nullptr;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT TWin32Accessible::get_accHelp(VARIANT Child, BSTR* Help) {
  if (Help) *Help = nullptr;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  return S_FALSE;
}

HRESULT TWin32Accessible::get_accHelpTopic(BSTR* File, VARIANT Child, LONG* Topic) {
  if (File) *File = nullptr;
  if (Topic) *Topic = 0;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  return S_FALSE;
}

HRESULT TWin32Accessible::get_accKeyboardShortcut(VARIANT Child, BSTR* Shortcut) {
  if (Shortcut) *Shortcut = nullptr;
  int32_t index = 0;
  if (const HRESULT valid = NodeOf(Child, index); FAILED(valid)) return valid;
  return S_FALSE;
}

// Names and values are the program's to set.
HRESULT TWin32Accessible::put_accName(VARIANT, BSTR) {
  return E_NOTIMPL;
}

HRESULT TWin32Accessible::put_accValue(VARIANT, BSTR) {
  return E_NOTIMPL;
}

}  // namespace korvenel
