#include <algorithm>
#include <atomic>
#include <deque>
#include <initializer_list>

#include "platform/forms/Display.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Fonts.h"
#include "platform/win32/WinApi.h"

namespace korvenel {

namespace {

// A fixed dialog frame with a caption and a system menu: no sizing border, no minimise or
// maximise box.
constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU;
constexpr DWORD WindowExStyle = WS_EX_DLGMODALFRAME;

constexpr UINT WakeMessage = WM_APP;
constexpr wchar_t WakeClassName[] = L"KorvenelWake";

// The application's window: it has the task bar button, with the application's title and
// icon, and owns the form's window, which therefore has none. It is visible but of no size,
// so nothing of it shows. A popup, since any other top-level window is given a caption; a
// system menu, which the task bar offers, with Close only.
constexpr DWORD AppWindowStyle = WS_POPUP | WS_SYSMENU;
constexpr wchar_t AppClassName[] = L"KorvenelApplication";
// Posted to the application's window when it is activated, to pass the activation on.
constexpr UINT ActivateFormMessage = WM_APP;

TPixel FromColorRef(COLORREF Color) {
  return (GetRValue(Color) << 16) | (GetGValue(Color) << 8) | GetBValue(Color);
}

COLORREF ToColorRef(TPixel Pixel) {
  return RGB((Pixel >> 16) & 0xFF, (Pixel >> 8) & 0xFF, Pixel & 0xFF);
}

TKey KeyOf(WPARAM VirtualKey) {
  switch (VirtualKey) {
    case VK_SPACE:
      return TKey::Space;
    case VK_RETURN:
      return TKey::Enter;
    case VK_TAB:
      return TKey::Tab;
    case VK_ESCAPE:
      return TKey::Escape;
    default:
      return TKey::Other;
  }
}

// The commands that would change the window's size; a fixed dialog ignores them whoever sends
// them (the shell's shortcuts included, which do not look at the system menu).
bool IsSizingCommand(WPARAM Command) {
  const WPARAM command = Command & 0xFFF0;
  return command == SC_SIZE || command == SC_MINIMIZE || command == SC_MAXIMIZE;
}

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

HICON SystemIcon() {
  return LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

TDisplayEvent EventOf(TDisplayEvent::TKind Kind) {
  TDisplayEvent event;
  event.Kind = Kind;
  return event;
}

class TWin32Display : public TDisplay {
 public:
  explicit TWin32Display(HINSTANCE Instance) : FInstance(Instance) {}
  ~TWin32Display() override;
  bool Open(std::string& Error);

  void SetClient(TDisplayClient* Client) override { FClient = Client; }
  TSize ScreenSize() override;
  int32_t PixelsPerInch() override;
  TFontEngine& Fonts() override;
  void LoadSystemColors(TSystemColors& Colors) override;
  void CreateWindow(const TWindowParams& Params) override;
  void ShowWindow() override;
  void DestroyWindow() override;
  TDisplayEvent WaitEvent() override;
  void Wake() override;
  void Present(const TSurface& Surface, const TRect& Area) override;
  void PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) override;

 private:
  // Counts the display's procedures running on this thread's stack, for as long as one runs.
  class TProcedureScope {
   public:
    explicit TProcedureScope(TWin32Display* Display) : FDisplay(Display) {
      if (FDisplay) ++FDisplay->FProcedureDepth;
    }
    ~TProcedureScope() {
      if (FDisplay) --FDisplay->FProcedureDepth;
    }
    TProcedureScope(const TProcedureScope&) = delete;
    TProcedureScope& operator=(const TProcedureScope&) = delete;

   private:
    TWin32Display* const FDisplay;
  };

  static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  static LRESULT CALLBACK AppWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  static LRESULT CALLBACK WakeProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam);
  LRESULT HandleAppMessage(UINT Message, WPARAM WParam, LPARAM LParam);
  bool RegisterWindowClass();
  bool CreateAppWindow(const std::string& Title);
  void Paint();
  void WakeArrived();
  bool FromOwnLoop(HWND Window, UINT Message) const;
  // Calls Call with the client; false when there is none or a call into it is running.
  template <class TCall>
  bool CallClient(TCall&& Call) {
    if (!FClient || FInClient) return false;
    FInClient = true;
    const bool done = Call(*FClient);
    FInClient = false;
    return done;
  }
  LRESULT EraseBackground(HDC DC);
  void Push(TDisplayEvent Event) { FEvents.push_back(std::move(Event)); }
  void PushWake();
  void PushMouse(TDisplayEvent::TKind Kind, LPARAM LParam);
  void PushKey(TDisplayEvent::TKind Kind, WPARAM VirtualKey);
  void PushLost(const std::string& Why);

  const HINSTANCE FInstance;
  HWND FWakeWindow = nullptr;
  HWND FAppWindow = nullptr;
  HWND FWindow = nullptr;
  std::wstring FClassName;
  HBRUSH FBackground = nullptr;
  HICON FIcon = nullptr;
  std::unique_ptr<TFontEngine> FFonts;
  bool FPresented = false;
  // Set while a wake message is on its way, so that a flood of wakes posts only one.
  std::atomic<bool> FWakePending{false};
  // Events translated by the window procedure, waiting for WaitEvent.
  std::deque<TDisplayEvent> FEvents;
  // The whole window's fixed size, frame included; zero until the window is made.
  SIZE FFrameSize{};

  // What is called while the system runs a loop of its own; may be null.
  TDisplayClient* FClient = nullptr;
  // Set while a call into the client runs: a loop run under it is not the system's to serve.
  bool FInClient = false;
  // The display's procedures on the stack, and the message WaitEvent is dispatching itself
  // (null when none) with the depth at which it dispatched it.
  int FProcedureDepth = 0;
  const MSG* FDispatching = nullptr;
  int FDispatchDepth = 0;
};

// The procedures find their display in the window's user data, stored from the creation
// parameters; messages that come before it (the first is WM_GETMINMAXINFO) go to the default.
TWin32Display* OwnerOf(HWND Window, UINT Message, LPARAM LParam) {
  if (Message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<TWin32Display*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

bool RegisterClassOnce(const WNDCLASSEXW& Class) {
  return RegisterClassExW(&Class) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// ---- Opening and closing -----------------------------------------------------------------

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

TSize TWin32Display::ScreenSize() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

int32_t TWin32Display::PixelsPerInch() {
  const HDC screen = GetDC(nullptr);
  const int32_t density = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return density;
}

// GDI's, made on first use.
TFontEngine& TWin32Display::Fonts() {
  if (!FFonts) FFonts = MakeGdiFonts();
  return *FFonts;
}

// The table's indices are the system's own colour indices; the ones the system does not have
// (it gives them no brush) keep their defaults.
void TWin32Display::LoadSystemColors(TSystemColors& Colors) {
  for (int index = 0; index < static_cast<int>(SysColorCount); ++index) {
    if (GetSysColorBrush(index))
      Colors.Set(static_cast<TSystemColorIndex>(index), FromColorRef(GetSysColor(index)));
  }
}

// ---- The windows -------------------------------------------------------------------------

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
}

// The application's window goes first, without taking the activation, just outside the
// top left corner of the screens: of no size it shows nothing, and there not even the one
// pixel that Wine gives a window of no size on a screen.
void TWin32Display::ShowWindow() {
  if (!FWindow) return;
  SetWindowPos(FAppWindow, nullptr, GetSystemMetrics(SM_XVIRTUALSCREEN) - 1,
               GetSystemMetrics(SM_YVIRTUALSCREEN) - 1, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(FAppWindow, SW_SHOWNOACTIVATE);
  RECT frame;
  GetWindowRect(FWindow, &frame);
  const TPoint origin =
      CenteredOrigin(ScreenSize(), {frame.right - frame.left, frame.bottom - frame.top});
  SetWindowPos(FWindow, nullptr, origin.X, origin.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::ShowWindow(FWindow, SW_SHOWNORMAL);
}

// The windows are forgotten first: what their destruction sends is no longer the program's.
void TWin32Display::DestroyWindow() {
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

// ---- Events ------------------------------------------------------------------------------

LRESULT CALLBACK TWin32Display::WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                           LPARAM LParam) {
  TWin32Display* display = OwnerOf(Window, Message, LParam);
  const TProcedureScope scope(display);
  if (display && display->FWindow == Window) return display->HandleMessage(Message, WParam, LParam);
  return DefWindowProcW(Window, Message, WParam, LParam);
}

LRESULT CALLBACK TWin32Display::AppWindowProc(HWND Window, UINT Message, WPARAM WParam,
                                              LPARAM LParam) {
  TWin32Display* display = OwnerOf(Window, Message, LParam);
  const TProcedureScope scope(display);
  if (display && display->FAppWindow == Window)
    return display->HandleAppMessage(Message, WParam, LParam);
  return DefWindowProcW(Window, Message, WParam, LParam);
}

LRESULT CALLBACK TWin32Display::WakeProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  TWin32Display* display = OwnerOf(Window, Message, LParam);
  const TProcedureScope scope(display);
  if (display && Message == WakeMessage) {
    display->WakeArrived();
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

// Whether a message that a procedure is handling is the one WaitEvent took and dispatched
// itself, with no other procedure of the display in between: then the program's loop is
// there to take the events it gives. Otherwise a loop that someone else runs (the system
// while a window is moved or a menu is open, inside DefWindowProc) has dispatched it, and the
// program's loop takes nothing until that loop ends.
bool TWin32Display::FromOwnLoop(HWND Window, UINT Message) const {
  return FDispatching && FProcedureDepth == FDispatchDepth + 1 && FDispatching->hwnd == Window &&
         FDispatching->message == Message;
}

// In the program's loop the wake becomes a Wake event. In a loop of the system's the client
// serves the requests at once, unless the program is inside one of its own handlers (or the
// client's call is still running): then the Wake waits for the program's loop after all.
void TWin32Display::WakeArrived() {
  if (FromOwnLoop(FWakeWindow, WakeMessage) || !FClient || FInClient) {
    PushWake();
    return;
  }
  // Cleared before serving: a request posted while the requests are served wakes again.
  FWakePending.store(false);
  if (CallClient([](TDisplayClient& Client) { return Client.ServeFromSystemLoop(); })) return;
  FWakePending.store(true);
  PushWake();
}

// One Wake waiting answers every wake before it.
void TWin32Display::PushWake() {
  const bool waiting = std::any_of(FEvents.begin(), FEvents.end(), [](const TDisplayEvent& E) {
    return E.Kind == TDisplayEvent::TKind::Wake;
  });
  if (!waiting) Push(EventOf(TDisplayEvent::TKind::Wake));
}

// Closing only asks: the window stays until the program destroys it.
LRESULT TWin32Display::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  using TKind = TDisplayEvent::TKind;
  switch (Message) {
    case WM_CLOSE:
      Push(EventOf(TKind::Close));
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return EraseBackground(reinterpret_cast<HDC>(WParam));
    case WM_SETFOCUS:
      Push(EventOf(TKind::FocusIn));
      return 0;
    case WM_KILLFOCUS:
      Push(EventOf(TKind::FocusOut));
      return 0;
    case WM_MOUSEMOVE:
      PushMouse(TKind::MouseMove, LParam);
      return 0;
    case WM_KEYDOWN:
      PushKey(TKind::KeyDown, WParam);
      return 0;
    case WM_KEYUP:
      PushKey(TKind::KeyUp, WParam);
      return 0;
    case WM_LBUTTONDOWN:
      // Captured, so that the release reaches the window wherever the pointer is then.
      SetCapture(FWindow);
      PushMouse(TKind::MouseDown, LParam);
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      PushMouse(TKind::MouseUp, LParam);
      return 0;
    case WM_SYSCOMMAND:
      if (IsSizingCommand(WParam)) return 0;
      break;
    case WM_GETMINMAXINFO:
      if (FFrameSize.cx > 0) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(LParam);
        limits->ptMinTrackSize = limits->ptMaxTrackSize = {FFrameSize.cx, FFrameSize.cy};
        return 0;
      }
      break;
  }
  return DefWindowProcW(FWindow, Message, WParam, LParam);
}

// The application's window asks for closing as the form's does, keeps its size, and passes
// its activation (a click on its task bar button, a switch to it) on to the form's window.
// Passed on once the activation is over, so that it does not begin another one inside it.
LRESULT TWin32Display::HandleAppMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_CLOSE:
      Push(EventOf(TDisplayEvent::TKind::Close));
      return 0;
    case WM_SYSCOMMAND:
      if (IsSizingCommand(WParam)) return 0;
      break;
    case WM_ACTIVATE:
      if (LOWORD(WParam) != WA_INACTIVE) PostMessageW(FAppWindow, ActivateFormMessage, 0, 0);
      return 0;
    case ActivateFormMessage:
      if (FWindow && IsWindowVisible(FWindow) && GetActiveWindow() == FAppWindow)
        SetActiveWindow(FWindow);
      return 0;
  }
  return DefWindowProcW(FAppWindow, Message, WParam, LParam);
}

// Painting validates the update region and leaves the drawing to the program, which presents
// its surface in answer to the Expose: at once when a loop of the system's paints, otherwise
// from the program's loop.
void TWin32Display::Paint() {
  PAINTSTRUCT paint;
  BeginPaint(FWindow, &paint);
  const RECT area = paint.rcPaint;
  EndPaint(FWindow, &paint);
  TDisplayEvent expose = EventOf(TDisplayEvent::TKind::Expose);
  expose.Area = {area.left, area.top, area.right, area.bottom};
  if (expose.Area.IsEmpty()) return;
  if (!FromOwnLoop(FWindow, WM_PAINT) &&
      CallClient([&](TDisplayClient& Client) { return Client.HandleFromSystemLoop(expose); }))
    return;
  Push(expose);
}

// The background shows only until the program has presented its first pixels; after that the
// surface covers every pixel, and erasing first would only make a repaint flicker.
LRESULT TWin32Display::EraseBackground(HDC DC) {
  if (!FPresented) {
    RECT client;
    GetClientRect(FWindow, &client);
    FillRect(DC, &client, FBackground);
  }
  return 1;
}

void TWin32Display::PushMouse(TDisplayEvent::TKind Kind, LPARAM LParam) {
  TDisplayEvent event = EventOf(Kind);
  // The coordinates are signed: a captured pointer left or above the window is negative.
  event.X = static_cast<int16_t>(LOWORD(LParam));
  event.Y = static_cast<int16_t>(HIWORD(LParam));
  Push(event);
}

void TWin32Display::PushKey(TDisplayEvent::TKind Kind, WPARAM VirtualKey) {
  TDisplayEvent event = EventOf(Kind);
  event.Key = KeyOf(VirtualKey);
  Push(event);
}

void TWin32Display::PushLost(const std::string& Why) {
  TDisplayEvent lost = EventOf(TDisplayEvent::TKind::Lost);
  lost.Message = Why;
  Push(lost);
}

// Messages are taken only when no translated event waits; one message may give none (it was
// handled by the system) or several.
TDisplayEvent TWin32Display::WaitEvent() {
  while (FEvents.empty()) {
    MSG message;
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    if (result == 0) {
      PushLost("the quit message was posted");
      break;
    }
    if (result == -1) {
      PushLost("cannot take messages: " + SystemErrorText(GetLastError()));
      break;
    }
    TranslateMessage(&message);
    const MSG* outer = FDispatching;
    const int outerDepth = FDispatchDepth;
    FDispatching = &message;
    FDispatchDepth = FProcedureDepth;
    DispatchMessageW(&message);
    FDispatching = outer;
    FDispatchDepth = outerDepth;
  }
  TDisplayEvent event = std::move(FEvents.front());
  FEvents.pop_front();
  // Cleared as the Wake is handed out: a wake from now on posts again, and one that came
  // before is answered by this event, since the program looks at its requests after it.
  if (event.Kind == TDisplayEvent::TKind::Wake) FWakePending.store(false);
  return event;
}

void TWin32Display::Wake() {
  if (!FWakePending.exchange(true)) PostMessageW(FWakeWindow, WakeMessage, 0, 0);
}

// ---- Presenting --------------------------------------------------------------------------

// The surface's 0x00RRGGBB pixels are, byte by byte, the blue, green, red, unused order of a
// 32-bit DIB, so the rows are sent as they are: a top-down DIB of just the rows of Area.
void TWin32Display::Present(const TSurface& Surface, const TRect& Area) {
  PresentAreas(Surface, {&Area, 1});
}

// One device context and one flush for all the areas of an update.
void TWin32Display::PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) {
  if (!FWindow) return;
  BITMAPINFO info = TopDownDib(Surface.Width(), 0);
  const HDC dc = GetDC(FWindow);
  for (const TRect& whole : Areas) {
    const TRect area = whole.Intersect(Surface.Bounds());
    if (area.IsEmpty()) continue;
    info.bmiHeader.biHeight = -area.Height();
    SetDIBitsToDevice(dc, area.Left, area.Top, area.Width(), area.Height(), area.Left, 0, 0,
                      area.Height(), Surface.Row(area.Top), &info, DIB_RGB_COLORS);
    FPresented = true;
  }
  ReleaseDC(FWindow, dc);
  GdiFlush();
}

}  // namespace

std::unique_ptr<TDisplay> OpenWin32Display(std::string& Error) {
  // Pixels are pixels: the layout is fitted to the real density, so the system must not scale
  // the window's bitmap behind the program's back.
  SetProcessDPIAware();
  auto display = std::make_unique<TWin32Display>(GetModuleHandleW(nullptr));
  if (!display->Open(Error)) return nullptr;
  return display;
}

}  // namespace korvenel
