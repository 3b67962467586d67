#include "platform/win32/Win32Display.h"

#include <vector>

#include "platform/core/UserMessages.h"
#include "platform/forms/Application.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Fonts.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------------------------

namespace {

constexpr wchar_t WakeClassName[] = L"KorvenelWake";

// The displays of the process, for the fatal-error box, which comes after their windows have
// gone. Used on the main thread only.
std::vector<TWin32Display*>& OpenDisplays() {
  static std::vector<TWin32Display*> displays;
  return displays;
}

bool RegisterClassOnce(const WNDCLASSEXW& Class) {
  return RegisterClassExW(&Class) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

// Wakes go to a message-only window rather than to the thread: a modal loop (the user moving
// the window) drops thread messages, and a lost wake would leave FWakePending set for good.
bool TWin32Display::Open(std::string& Error) {
  WNDCLASSEXW wake{};
  wake.cbSize = sizeof wake;
  wake.lpfnWndProc = WakeProc;
  wake.hInstance = FInstance;
  wake.lpszClassName = WakeClassName;
  if (!RegisterClassOnce(wake)) {
    Error = "cannot register the wake window class: " + SystemErrorText(GetLastError());
    return false;
  }
  WNDCLASSEXW app{};
  app.cbSize = sizeof app;
  app.lpfnWndProc = AppWindowProc;
  app.hInstance = FInstance;
  // The window's own icon comes with the window's parameters.
  app.hIcon = SystemIcon();
  app.lpszClassName = AppClassName;
  if (!RegisterClassOnce(app)) {
    Error = "cannot register the application window class: " + SystemErrorText(GetLastError());
    return false;
  }
  FWakeWindow =
      CreateWindowExW(0, WakeClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, FInstance, this);
  if (!FWakeWindow) {
    Error = "cannot create the wake window: " + SystemErrorText(GetLastError());
    return false;
  }
  return true;
}

TWin32Display::TWin32Display(HINSTANCE Instance) : FInstance(Instance) {
  OpenDisplays().push_back(this);
}

TWin32Display::~TWin32Display() {
  std::erase(OpenDisplays(), this);
  DestroyWindow();
  if (FWakeWindow) ::DestroyWindow(FWakeWindow);
  if (FComStarted) CoUninitialize();
}

// Pixels are pixels: the layout is fitted to the real density, so the system must not scale
// the window's bitmap behind the program's back. The program file's manifest says so (system
// DPI aware), which holds from the process's first instruction on, before any library has
// read the screen's metrics, as a call made from here could not.
std::unique_ptr<TDisplay> OpenWin32Display(std::string& Error) {
  SetFatalErrorHook(TWin32Display::ShowFatalErrorBox);
  auto display = std::make_unique<TWin32Display>(GetModuleHandleW(nullptr));
  if (!display->Open(Error)) return nullptr;
  return display;
}

// The box runs a loop of its own, which must neither serve the program (its loop has ended)
// nor ask its windows to paint: the client is let go and the windows destroyed first. Owned by
// no window, since the program's own are gone or were never made; brought to the front, since
// nothing else of the program may be there for the user to find it by. Its caption is the
// title the program file gives, as the application's is. Where there is no desktop no box
// shows, and the line on standard error stays alone.
void TWin32Display::ShowFatalErrorBox(const std::string& Line) {
  for (TWin32Display* display : OpenDisplays()) {
    display->FClient = nullptr;
    display->DestroyWindow();
  }
  const std::wstring title = Widen(TitleFromExecutable(Win32ProgramPath()));
  MessageBoxW(nullptr, Widen(Line).c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// ---------------------------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------------------------

TSize TWin32Display::ScreenSize() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

int32_t TWin32Display::PixelsPerInch() {
  const HDC screen = GetDC(nullptr);
  const int32_t density = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return density;
}

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------

// GDI's, made on first use.
TFontEngine& TWin32Display::Fonts() {
  if (!FFonts) FFonts = MakeGdiFonts();
  return *FFonts;
}

// ---------------------------------------------------------------------------------------------
// System colours
// ---------------------------------------------------------------------------------------------

namespace {

TPixel FromColorRef(COLORREF Color) {
  return (GetRValue(Color) << 16) | (GetGValue(Color) << 8) | GetBValue(Color);
}

}  // namespace

// The table's indices are the system's own colour indices; the ones the system does not have
// (it gives them no brush) keep their defaults.
void TWin32Display::LoadSystemColors(TSystemColors& Colors) {
  FColors = &Colors;
  for (int index = 0; index < static_cast<int>(SysColorCount); ++index) {
    if (GetSysColorBrush(index))
      Colors.Set(static_cast<TSystemColorIndex>(index), FromColorRef(GetSysColor(index)));
  }
}

// WM_SYSCOLORCHANGE (a new colour scheme, high contrast turned on or off): the table is filled
// anew and the whole window painted again in it.
void TWin32Display::SystemColorsChanged() {
  if (FColors) LoadSystemColors(*FColors);
  if (FWindow) InvalidateRect(FWindow, nullptr, FALSE);
}

// ---------------------------------------------------------------------------------------------
// Focus cues
// ---------------------------------------------------------------------------------------------

// The setting "underline access keys and show focus always"; where the system cannot say,
// cues are shown, as before the setting existed.
void TWin32Display::ReadKeyboardCues() {
  BOOL cues = TRUE;
  if (!SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0)) cues = TRUE;
  FKeyboardCues = cues != FALSE;
}

// A new window hides its focus cues unless the setting shows them always; the system's own
// record of the window's state (WM_QUERYUISTATE) is set to match, through the message that
// sets it.
void TWin32Display::InitFocusCues() {
  ReadKeyboardCues();
  FFocusHidden = !FKeyboardCues;
  SendMessageW(FWindow, WM_CHANGEUISTATE,
               MAKEWPARAM(FFocusHidden ? UIS_SET : UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// A key pressed in the window shows the cues, as the dialog manager does on Windows, through
// the same message.
void TWin32Display::ShowFocusCuesForKeyboard() {
  if (FFocusHidden)
    SendMessageW(FWindow, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void TWin32Display::UiStateUpdated(WPARAM WParam) {
  if (!(HIWORD(WParam) & UISF_HIDEFOCUS)) return;
  const bool shown = FocusCuesShown();
  switch (LOWORD(WParam)) {
    case UIS_SET:
      FFocusHidden = true;
      break;
    case UIS_CLEAR:
      FFocusHidden = false;
      break;
    case UIS_INITIALIZE:
      FFocusHidden = !FKeyboardCues;
      break;
  }
  if (FocusCuesShown() != shown) RepaintFocused();
}

// The focused node is painted again (the whole window when there is no model to say which).
void TWin32Display::RepaintFocused() {
  if (!FWindow) return;
  const int32_t focused = FAccessibleModel ? FocusedControl(*FAccessibleModel) : 0;
  if (focused == 0) {
    InvalidateRect(FWindow, nullptr, FALSE);
    return;
  }
  const TRect bounds = FAccessibleModel->AccessibleNode(focused).Bounds;
  const RECT area{bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
  InvalidateRect(FWindow, &area, FALSE);
}

// ---------------------------------------------------------------------------------------------
// Accessibility
// ---------------------------------------------------------------------------------------------

// A new model (or none) lets the object of the old one go.
void TWin32Display::SetAccessibleModel(TAccessibleModel* Model) {
  ReleaseAccessible();
  FAccessibleModel = Model;
}

// The object is detached, its stubs in the other processes' hands disconnected (they get
// errors from now on) and the display's reference dropped; a client in this process that
// holds one keeps a detached object until it lets it go.
void TWin32Display::ReleaseAccessible() {
  if (!FAccessible) return;
  FAccessible->Detach();
  CoDisconnectObject(static_cast<IAccessible*>(FAccessible), 0);
  FAccessible->Release();
  FAccessible = nullptr;
}

// Only the client area is the program's: the frame, the title bar and the rest stay the
// system's. The object and COM, which carries it to other processes, are made on the first
// request, so a program that no client looks at makes neither.
LRESULT TWin32Display::AnswerGetObject(WPARAM WParam, LPARAM LParam) {
  if (static_cast<DWORD>(LParam) != static_cast<DWORD>(OBJID_CLIENT) || !FAccessibleModel)
    return DefWindowProcW(FWindow, WM_GETOBJECT, WParam, LParam);
  if (!FAccessible) {
    // Another mode already chosen on this thread (RPC_E_CHANGED_MODE) serves as well.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (started == S_OK || started == S_FALSE) {
      if (FComStarted) CoUninitialize();
      FComStarted = true;
    }
    FAccessible = new TWin32Accessible(*FAccessibleModel, *this);
  }
  return LresultFromObject(IID_IAccessible, WParam, static_cast<IAccessible*>(FAccessible));
}

// A change is told as the WinEvent a client of a native control would see: the focus coming
// to a node, or its state, name or description changed.
void TWin32Display::AccessibleChanged(int32_t Index, TAccessibleChange Change) {
  if (!FWindow || !FAccessibleModel) return;
  DWORD event = EVENT_OBJECT_STATECHANGE;
  switch (Change) {
    case TAccessibleChange::Enabled:
      break;
    case TAccessibleChange::Focused:
      if (FAccessibleModel->AccessibleNode(Index).States.Focused) {
        event = EVENT_OBJECT_FOCUS;
      } else if (FAccessibleModel->AccessibleNode(0).States.Active &&
                 FocusedControl(*FAccessibleModel) == 0) {
        // The focus went from the control to no other (a button disabled): the client area
        // has it now.
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, FWindow, OBJID_CLIENT, Index);
        Index = 0;
        event = EVENT_OBJECT_FOCUS;
      }
      break;
    case TAccessibleChange::Active:
      // The window's activation focuses its client area only when no control takes the
      // focus with it (the form tells that control's focus next).
      if (FAccessibleModel->AccessibleNode(Index).States.Active &&
          FocusedControl(*FAccessibleModel) == 0)
        event = EVENT_OBJECT_FOCUS;
      break;
    case TAccessibleChange::Name:
      event = EVENT_OBJECT_NAMECHANGE;
      break;
    case TAccessibleChange::Description:
      event = EVENT_OBJECT_DESCRIPTIONCHANGE;
      break;
  }
  NotifyWinEvent(event, FWindow, OBJID_CLIENT, TWin32Accessible::ChildId(Index));
}

}  // namespace korvenel
