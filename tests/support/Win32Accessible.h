#pragma once

// A client of a window's MSAA object, as a screen reader is one: the window's client area
// asked for with AccessibleObjectFromWindow, its children read by child id, and the WinEvents
// the window sends recorded. For the Win32 tests, in the program's process or another one.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/WinApi.h"

// After <windows.h>, which it needs.
#include <oleacc.h>

namespace korvenel::testing {

// Starts COM on this thread for as long as it lives (a single-threaded apartment, in which
// the calls of a proxy to another process are answered through the thread's messages).
class TComScope {
 public:
  TComScope() : FStarted(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~TComScope() {
    if (FStarted) CoUninitialize();
  }
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;

 private:
  const bool FStarted;
};

struct TAccessibleRect {
  LONG Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TAccessibleRect&) const = default;
};

inline VARIANT ChildVariant(LONG Id) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = Id;
  return child;
}

inline std::wstring TakeBstr(BSTR Text) {
  std::wstring text = Text ? std::wstring(Text, SysStringLen(Text)) : std::wstring();
  SysFreeString(Text);
  return text;
}

// The client area's object of Window, asked for as a client asks; null when there is none.
class TAccessibleClient {
 public:
  explicit TAccessibleClient(HWND Window) {
    Result = AccessibleObjectFromWindow(Window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&FObject));
  }
  ~TAccessibleClient() {
    if (FObject) FObject->Release();
  }
  TAccessibleClient(const TAccessibleClient&) = delete;
  TAccessibleClient& operator=(const TAccessibleClient&) = delete;

  IAccessible* Object() const { return FObject; }
  HRESULT Result = E_FAIL;

  LONG ChildCount() const {
    LONG count = -1;
    FObject->get_accChildCount(&count);
    return count;
  }
  std::wstring Name(LONG Id) const {
    BSTR text = nullptr;
    FObject->get_accName(ChildVariant(Id), &text);
    return TakeBstr(text);
  }
  std::wstring Description(LONG Id) const {
    BSTR text = nullptr;
    FObject->get_accDescription(ChildVariant(Id), &text);
    return TakeBstr(text);
  }
  std::wstring DefaultAction(LONG Id) const {
    BSTR text = nullptr;
    FObject->get_accDefaultAction(ChildVariant(Id), &text);
    return TakeBstr(text);
  }
  // -1 when the answer is not a number.
  LONG Role(LONG Id) const {
    return Number([&](VARIANT* V) { FObject->get_accRole(ChildVariant(Id), V); });
  }
  LONG State(LONG Id) const {
    return Number([&](VARIANT* V) { FObject->get_accState(ChildVariant(Id), V); });
  }
  TAccessibleRect Location(LONG Id) const {
    TAccessibleRect r;
    FObject->accLocation(&r.Left, &r.Top, &r.Width, &r.Height, ChildVariant(Id));
    return r;
  }
  // The child id a point of the screen, or the focus, is on; -1 for none.
  LONG HitTest(LONG X, LONG Y) const {
    return Number([&](VARIANT* V) { FObject->accHitTest(X, Y, V); });
  }
  LONG Focus() const {
    return Number([&](VARIANT* V) { FObject->get_accFocus(V); });
  }
  // The child id Direction leads to from Start; -1 for none.
  LONG Navigate(LONG Direction, LONG Start) const {
    return Number([&](VARIANT* V) { FObject->accNavigate(Direction, ChildVariant(Start), V); });
  }
  HRESULT DoDefaultAction(LONG Id) const { return FObject->accDoDefaultAction(ChildVariant(Id)); }
  HRESULT Select(LONG Flags, LONG Id) const { return FObject->accSelect(Flags, ChildVariant(Id)); }

  // The first child of Role, 0 when none has it.
  LONG FindRole(LONG Role) const {
    for (LONG id = 1; id <= ChildCount(); ++id)
      if (this->Role(id) == Role) return id;
    return 0;
  }

 private:
  template <class TAsk>
  static LONG Number(TAsk&& Ask) {
    VARIANT answer;
    VariantInit(&answer);
    Ask(&answer);
    const LONG number = answer.vt == VT_I4 ? answer.lVal : -1;
    VariantClear(&answer);
    return number;
  }

  IAccessible* FObject = nullptr;
};

// A WinEvent the window sent, of its client area's object.
struct TWinEventSeen {
  DWORD Event = 0;
  LONG Child = 0;
  bool operator==(const TWinEventSeen&) const = default;
};

// Records the WinEvents of Window's client area from Process, out of context: they reach
// this thread through its messages, as they reach a screen reader.
class TWinEventRecorder {
 public:
  TWinEventRecorder(HWND Window, DWORD Process) {
    Active = this;
    FWindow = Window;
    FHook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr, Seen,
                            Process, 0, WINEVENT_OUTOFCONTEXT);
  }
  ~TWinEventRecorder() {
    if (FHook) UnhookWinEvent(FHook);
    Active = nullptr;
  }
  TWinEventRecorder(const TWinEventRecorder&) = delete;
  TWinEventRecorder& operator=(const TWinEventRecorder&) = delete;

  bool Hooked() const { return FHook != nullptr; }
  std::vector<TWinEventSeen> Events;

  // The events of one kind, by child id.
  std::vector<LONG> ChildrenOf(DWORD Event) const {
    std::vector<LONG> children;
    for (const TWinEventSeen& seen : Events)
      if (seen.Event == Event) children.push_back(seen.Child);
    return children;
  }

 private:
  static void CALLBACK Seen(HWINEVENTHOOK, DWORD Event, HWND Window, LONG Object, LONG Child, DWORD,
                            DWORD) {
    if (Active && Window == Active->FWindow && Object == OBJID_CLIENT)
      Active->Events.push_back({Event, Child});
  }

  static inline TWinEventRecorder* Active = nullptr;
  HWND FWindow = nullptr;
  HWINEVENTHOOK FHook = nullptr;
};

}  // namespace korvenel::testing
