#include "platform/win32/Win32Display.h"

#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Fonts.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------------------------

namespace {

constexpr wchar_t WakeClassName[] = L"KorvenelWake";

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

TWin32Display::~TWin32Display() {
  DestroyWindow();
  if (FWakeWindow) ::DestroyWindow(FWakeWindow);
}

// Pixels are pixels: the layout is fitted to the real density, so the system must not scale
// the window's bitmap behind the program's back. The program file's manifest says so (system
// DPI aware), which holds from the process's first instruction on, before any library has
// read the screen's metrics, as a call made from here could not.
std::unique_ptr<TDisplay> OpenWin32Display(std::string& Error) {
  auto display = std::make_unique<TWin32Display>(GetModuleHandleW(nullptr));
  if (!display->Open(Error)) return nullptr;
  return display;
}

// The box runs a loop of its own, which must neither serve the program (its loop has ended)
// nor ask its windows to paint: the client is let go and the windows destroyed first.
void TWin32Display::ShowFatalError(const std::string& Title, const std::string& Message) {
  FClient = nullptr;
  DestroyWindow();
  ShowWin32ErrorBox(Title, Message);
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
  for (int index = 0; index < static_cast<int>(SysColorCount); ++index) {
    if (GetSysColorBrush(index))
      Colors.Set(static_cast<TSystemColorIndex>(index), FromColorRef(GetSysColor(index)));
  }
}

}  // namespace korvenel
