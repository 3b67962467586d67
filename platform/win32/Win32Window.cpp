#include <algorithm>
#include <initializer_list>

#include "platform/win32/Win32Display.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// The system menu and the icon
// ---------------------------------------------------------------------------------------------

namespace {

bool IsSeparator(HMENU Menu, int Item) {
  return GetMenuState(Menu, Item, MF_BYPOSITION) & MF_SEPARATOR;
}

// Keeps the commands of Keep in a window's system menu: the others go, and so does whatever
// else the system adds (Wine adds an About item), then separators left at an end or doubled.
void ReduceSystemMenu(HWND Window, std::initializer_list<UINT> Keep) {
  const HMENU menu = GetSystemMenu(Window, FALSE);
  for (int item = GetMenuItemCount(menu) - 1; item >= 0; --item) {
    const UINT command = GetMenuItemID(menu, item);
    if (!IsSeparator(menu, item) && std::find(Keep.begin(), Keep.end(), command) == Keep.end())
      DeleteMenu(menu, item, MF_BYPOSITION);
  }
  for (int item = GetMenuItemCount(menu) - 1; item >= 0; --item) {
    const bool atEnd = item == 0 || item == GetMenuItemCount(menu) - 1;
    if (IsSeparator(menu, item) && (atEnd || IsSeparator(menu, item - 1)))
      DeleteMenu(menu, item, MF_BYPOSITION);
  }
}

}  // namespace

HICON TWin32Display::SystemIcon() {
  return LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

// ---------------------------------------------------------------------------------------------
// Creating, showing and destroying
// ---------------------------------------------------------------------------------------------

namespace {

// A fixed dialog frame with a caption and a system menu: no sizing border, no minimise or
// maximise box.
constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU;
constexpr DWORD WindowExStyle = WS_EX_DLGMODALFRAME;

// The application's window: it has the task bar button, with the application's title and
// icon, and owns the form's window, which therefore has none. It is visible but of no size,
// so nothing of it shows. A popup, since any other top-level window is given a caption; a
// system menu, which the task bar offers, with Close only.
constexpr DWORD AppWindowStyle = WS_POPUP | WS_SYSMENU;

COLORREF ToColorRef(TPixel Pixel) {
  return RGB((Pixel >> 16) & 0xFF, (Pixel >> 8) & 0xFF, Pixel & 0xFF);
}

}  // namespace

bool TWin32Display::RegisterWindowClass() {
  WNDCLASSEXW window{};
  window.cbSize = sizeof window;
  window.lpfnWndProc = WindowProc;
  window.hInstance = FInstance;
  // The icon of the window's parameters; a window without one gets the system's.
  window.hIcon = FIcon ? FIcon : SystemIcon();
  window.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window.lpszClassName = FClassName.c_str();
  return RegisterClassExW(&window) != 0;
}

// Made hidden, with the form's window; both are shown together.
bool TWin32Display::CreateAppWindow(const std::string& Title) {
  FAppWindow = CreateWindowExW(0, AppClassName, Widen(Title).c_str(), AppWindowStyle, 0, 0, 0, 0,
                               nullptr, nullptr, FInstance, this);
  if (!FAppWindow) return false;
  // The task bar shows the application window's icon: the program's, as the form shows it.
  if (FIcon) {
    SendMessageW(FAppWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon));
    SendMessageW(FAppWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FIcon));
  }
  ReduceSystemMenu(FAppWindow, {SC_CLOSE});
  return true;
}

// A window that cannot be made is reported as a lost display: there is nothing to show.
void TWin32Display::CreateWindow(const TWindowParams& Params) {
  if (FWindow) return;
  const std::string title = Params.AppTitle.empty() ? std::string("Korvenel") : Params.AppTitle;
  FClassName = Widen(title);
  FIcon = Params.Icon ? CreateIconFromImage(*Params.Icon) : nullptr;
  if (!RegisterWindowClass()) {
    PushLost("cannot register the window class: " + SystemErrorText(GetLastError()));
    return;
  }
  if (!CreateAppWindow(title)) {
    PushLost("cannot create the application window: " + SystemErrorText(GetLastError()));
    DestroyWindow();
    return;
  }
  FBackground = CreateSolidBrush(ToColorRef(Params.Background));
  FPresented = false;
  RECT frame{0, 0, Params.ClientWidth, Params.ClientHeight};
  AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
  FWindow = CreateWindowExW(WindowExStyle, FClassName.c_str(), Widen(Params.Caption).c_str(),
                            WindowStyle, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                            FAppWindow, nullptr, FInstance, this);
  if (!FWindow) {
    PushLost("cannot create the window: " + SystemErrorText(GetLastError()));
    DestroyWindow();
    return;
  }
  // Creation shrinks a window larger than the screen before the window procedure can answer
  // for it; sized again, the window keeps its layout's size however small the screen.
  FFrameSize = {frame.right - frame.left, frame.bottom - frame.top};
  SetWindowPos(FWindow, nullptr, 0, 0, FFrameSize.cx, FFrameSize.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ReduceSystemMenu(FWindow, {SC_MOVE, SC_CLOSE});
  InitFocusCues();
}

namespace {

// The primary monitor, the one that holds the origin of the screens' coordinates and is
// SM_CXSCREEN by SM_CYSCREEN, and its work area: the monitor less the task bar and any other
// bar docked on it.
TMonitorArea PrimaryMonitor() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) {
    const TRect screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {screen, screen};
  }
  const TRect monitor{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                      info.rcMonitor.bottom};
  const RECT& work = info.rcWork;
  return {monitor, WorkAreaOn(monitor, TRect{work.left, work.top, work.right, work.bottom})};
}

}  // namespace

// The application's window goes first, without taking the activation, just outside the
// top left corner of the screens: of no size it shows nothing, and there not even the one
// pixel that Wine gives a window of no size on a screen. The window, frame included, is
// centred on the primary monitor, its top-left corner in the work area (WindowOrigin in
// Placement.h).
void TWin32Display::ShowWindow() {
  if (!FWindow) return;
  SetWindowPos(FAppWindow, nullptr, GetSystemMetrics(SM_XVIRTUALSCREEN) - 1,
               GetSystemMetrics(SM_YVIRTUALSCREEN) - 1, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(FAppWindow, SW_SHOWNOACTIVATE);
  RECT frame;
  GetWindowRect(FWindow, &frame);
  const TPoint origin =
      WindowOrigin(PrimaryMonitor(), {frame.right - frame.left, frame.bottom - frame.top});
  SetWindowPos(FWindow, nullptr, origin.X, origin.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::ShowWindow(FWindow, SW_SHOWNORMAL);
}

// The windows are forgotten first: what their destruction sends is no longer the program's.
void TWin32Display::DestroyWindow() {
  ReleaseAccessible();
  const HWND window = FWindow;
  FWindow = nullptr;
  if (window) ::DestroyWindow(window);
  const HWND app = FAppWindow;
  FAppWindow = nullptr;
  if (app) ::DestroyWindow(app);
  if (!FClassName.empty()) UnregisterClassW(FClassName.c_str(), FInstance);
  FClassName.clear();
  if (FIcon) DestroyIcon(FIcon);
  FIcon = nullptr;
  if (FBackground) DeleteObject(FBackground);
  FBackground = nullptr;
}

}  // namespace korvenel
