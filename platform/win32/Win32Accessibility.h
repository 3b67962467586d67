#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/Accessible.h"
#include "platform/forms/Display.h"
#include "platform/win32/WinApi.h"

// After <windows.h>, which it needs and which WinApi.h includes as the backend wants it.
#include <oleacc.h>

namespace korvenel {

// What the accessible object needs of its display: the window it describes and a way to hand
// the program what a client asks for (a node's action, the focus) as an event, which the
// display posts to its own loop.
class TWin32AccessibleHost {
 public:
  virtual ~TWin32AccessibleHost() = default;
  virtual HWND AccessibleWindow() const = 0;
  virtual void PostAccessibleRequest(const TDisplayEvent& Request) = 0;
};

// The window's client area as MSAA's IAccessible, written by hand: the window is the object
// itself (CHILDID_SELF), and every other node of the model is one of its simple elements,
// child id = node index, as self-drawn controls usually are. Every answer is read from the
// model when it is asked for. Made on the first WM_GETOBJECT; clients (in this process or,
// through the marshalled proxy, in another) may keep it beyond the window, so the display
// detaches it first, after which every call says the object is gone. Main thread only: the
// calls of other processes arrive through the thread's message loop (a single-threaded
// apartment).
class TWin32Accessible final : public IAccessible {
 public:
  TWin32Accessible(TAccessibleModel& Model, TWin32AccessibleHost& Host)
      : FModel(&Model), FHost(&Host) {}
  TWin32Accessible(const TWin32Accessible&) = delete;
  TWin32Accessible& operator=(const TWin32Accessible&) = delete;

  // Forgets the model and the display: from now on every call fails.
  void Detach();

  // The MSAA child id of node Index.
  static LONG ChildId(int32_t Index) { return Index == 0 ? CHILDID_SELF : Index; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch: no type information; clients call IAccessible's methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* Count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT Index, LCID Locale, ITypeInfo** Info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID Id, LPOLESTR* Names, UINT Count, LCID Locale,
                                          DISPID* Ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, REFIID Id, LCID Locale, WORD Flags,
                                   DISPPARAMS* Params, VARIANT* Result, EXCEPINFO* Exception,
                                   UINT* ArgumentError) override;

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** Parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* Count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT Child, IDispatch** Object) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT Child, BSTR* Name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT Child, BSTR* Value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT Child, BSTR* Description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT Child, VARIANT* Role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT Child, VARIANT* State) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT Child, BSTR* Help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* File, VARIANT Child, LONG* Topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT Child, BSTR* Shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* Focus) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* Selection) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT Child, BSTR* Action) override;
  HRESULT STDMETHODCALLTYPE accSelect(LONG Flags, VARIANT Child) override;
  HRESULT STDMETHODCALLTYPE accLocation(LONG* Left, LONG* Top, LONG* Width, LONG* Height,
                                        VARIANT Child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(LONG Direction, VARIANT Start, VARIANT* End) override;
  HRESULT STDMETHODCALLTYPE accHitTest(LONG Left, LONG Top, VARIANT* Child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT Child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT Child, BSTR Name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT Child, BSTR Value) override;

 private:
  ~TWin32Accessible() = default;
  // The node a child id names, in Index; an error for one the model does not have, or when
  // the object is detached.
  HRESULT NodeOf(const VARIANT& Child, int32_t& Index) const;

  ULONG FReferences = 1;
  TAccessibleModel* FModel;
  TWin32AccessibleHost* FHost;
};

// The MSAA role and state bits of a node of the model; Index 0 is the window's client area.
LONG MsaaRole(TAccessibleRole Role);
LONG MsaaState(const TAccessibleNode& Node, bool AChildIsFocused);
// The control of the model that has the keyboard focus; 0 when none has it.
int32_t FocusedControl(const TAccessibleModel& Model);
// What a client is told the node's action is: a button's click is "Press", as Windows names a
// native button's; any other action by its own name.
std::string MsaaDefaultAction(const std::string& Action);

}  // namespace korvenel
