#include <optional>
#include <utility>

#include "platform/win32/Win32Display.h"

namespace korvenel {

namespace {

// The program's own messages, each its own number, so that one is never taken for the other
// whichever window it reaches. Posted by Wake to the wake window:
constexpr UINT WakeMessage = WM_APP + 1;
// Posted to the application's window when it is activated, to pass the activation on:
constexpr UINT ActivateFormMessage = WM_APP + 2;
// Posted to the form's window by the accessible object for what a client asked of node
// WParam: its action (LParam 0) or the focus (LParam 1).
constexpr UINT AccessibleRequestMessage = WM_APP + 3;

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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window procedures
// ---------------------------------------------------------------------------------------------

namespace {

// The procedures find their display in the window's user data, stored from the creation
// parameters; messages that come before it (the first is WM_GETMINMAXINFO) go to the default.
TWin32Display* OwnerOf(HWND Window, UINT Message, LPARAM LParam) {
  if (Message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<TWin32Display*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

}  // namespace

LRESULT CALLBACK TWin32Display::WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                           LPARAM LParam) {
  TWin32Display* display = OwnerOf(Window, Message, LParam);
  const TProcedureScope scope(display);
  if (display && display->FWindow == Window)
    return display->HandleWindowMessage(Message, WParam, LParam);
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

// ---------------------------------------------------------------------------------------------
// Serving from the system's loops
// ---------------------------------------------------------------------------------------------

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
    FEvents.Wake();
    return;
  }
  // Cleared before serving: a request posted while the requests are served wakes again.
  FWakePending.store(false);
  if (CallClient([](TDisplayClient& Client) { return Client.ServeFromSystemLoop(); })) return;
  FWakePending.store(true);
  FEvents.Wake();
}

// ---------------------------------------------------------------------------------------------
// Translating
// ---------------------------------------------------------------------------------------------

// Closing only asks: the window stays until the program destroys it.
LRESULT TWin32Display::HandleWindowMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  using TKind = TDisplayEvent::TKind;
  switch (Message) {
    case WM_CLOSE:
      Push(TDisplayEvent::Of(TKind::Close));
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return EraseBackground(reinterpret_cast<HDC>(WParam));
    case WM_SETFOCUS:
      Push(TDisplayEvent::Of(TKind::FocusIn));
      return 0;
    case WM_KILLFOCUS:
      Push(TDisplayEvent::Of(TKind::FocusOut));
      return 0;
    case WM_MOUSEMOVE:
      PushMouse(TKind::MouseMove, LParam);
      return 0;
    case WM_KEYDOWN:
      ShowFocusCuesForKeyboard();
      PushKey(TKind::KeyDown, WParam);
      return 0;
    case WM_SYSKEYDOWN:
      ShowFocusCuesForKeyboard();
      break;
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
    case WM_GETOBJECT:
      return AnswerGetObject(WParam, LParam);
    case AccessibleRequestMessage:
      Push(LParam != 0 ? TDisplayEvent::FocusRequestEvent(static_cast<int32_t>(WParam))
                       : TDisplayEvent::ActionEvent(static_cast<int32_t>(WParam)));
      return 0;
    // The window is top-level and has no child windows, so a change it is asked for is its
    // own to make. The system (Windows, not Wine) then also sends WM_UPDATEUISTATE, which
    // finds it made.
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
      UiStateUpdated(WParam);
      break;
    case WM_SETTINGCHANGE:
      if (WParam == SPI_SETKEYBOARDCUES) {
        const bool shown = FocusCuesShown();
        ReadKeyboardCues();
        if (FocusCuesShown() != shown) RepaintFocused();
      }
      break;
    case WM_SYSCOLORCHANGE:
      SystemColorsChanged();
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
      Push(TDisplayEvent::Of(TDisplayEvent::TKind::Close));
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
// from the program's loop. The Expose holds the region's rectangles, so that the program
// paints only what was lost.
void TWin32Display::Paint() {
  TRegion lost;
  for (const TRect& part : UpdateRectangles())
    lost.Add(part);
  PAINTSTRUCT paint;
  BeginPaint(FWindow, &paint);
  const RECT area = paint.rcPaint;
  EndPaint(FWindow, &paint);
  if (lost.IsEmpty()) lost.Add({area.left, area.top, area.right, area.bottom});
  if (lost.IsEmpty()) return;
  const TDisplayEvent expose = TDisplayEvent::ExposeEvent(std::move(lost));
  if (!FromOwnLoop(FWindow, WM_PAINT) &&
      CallClient([&](TDisplayClient& Client) { return Client.HandleFromSystemLoop(expose); }))
    return;
  Push(expose);
}

// The rectangles of the window's update region, read before BeginPaint validates it; none
// when the system cannot say or the region is one rectangle, and the Expose is then the
// painted rectangle.
std::vector<TRect> TWin32Display::UpdateRectangles() {
  std::vector<TRect> parts;
  const HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (!region) return parts;
  if (GetUpdateRgn(FWindow, region, FALSE) == COMPLEXREGION) {
    const DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<unsigned char> bytes(size);
    auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
    if (size >= sizeof(RGNDATAHEADER) && GetRegionData(region, size, data) == size) {
      const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
      for (DWORD i = 0; i < data->rdh.nCount; ++i)
        parts.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    }
  }
  DeleteObject(region);
  return parts;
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
  // The coordinates are signed: a captured pointer left or above the window is negative.
  Push(TDisplayEvent::Pointer(Kind, static_cast<int16_t>(LOWORD(LParam)),
                              static_cast<int16_t>(HIWORD(LParam))));
}

void TWin32Display::PushKey(TDisplayEvent::TKind Kind, WPARAM VirtualKey) {
  Push(TDisplayEvent::KeyEvent(Kind, KeyOf(VirtualKey)));
}

void TWin32Display::PushLost(const std::string& Why) {
  Push(TDisplayEvent::LostEvent(Why));
}

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

// Dispatches a message the program's loop took, noting it as its own (see FromOwnLoop).
void TWin32Display::DispatchOwn(MSG& Message) {
  TranslateMessage(&Message);
  const MSG* outer = FDispatching;
  const int outerDepth = FDispatchDepth;
  FDispatching = &Message;
  FDispatchDepth = FProcedureDepth;
  DispatchMessageW(&Message);
  FDispatching = outer;
  FDispatchDepth = outerDepth;
}

// The queue (EventQueue.h) hands the events out; it takes messages only when no translated
// event waits. One message may give none (it was handled by the system) or several. A wake's
// message may come before input that the system has queued behind it (messages that were
// posted later, or input and paints, which the system hands out after posted messages): the
// queue takes that input first, and the Wake stays for a wait that finds nothing else. The
// wake's flag is cleared as the Wake is handed out (WakeTaken): a wake from then on posts
// again, and one that came before is answered by this event, since the program looks at its
// requests after it.
TDisplayEvent TWin32Display::WaitEvent() {
  return FEvents.Wait();
}

std::optional<TDisplayEvent> TWin32Display::PollEvent() {
  return FEvents.Poll();
}

bool TWin32Display::TakeSystemMessage(TEventQueue& Queue) {
  (void)Queue;
  MSG message;
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (message.message == WM_QUIT)
    PushLost("the quit message was posted");
  else
    DispatchOwn(message);
  return true;
}

// The system gives the pointer's motion as its latest position only where it queues the
// motion itself; moves that a program posted to the window wait one by one, and the queue
// takes those that come next as one.
bool TWin32Display::SystemMotionNext() {
  MSG next;
  return PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE) && next.message == WM_MOUSEMOVE &&
         next.hwnd == FWindow;
}

// Waits for the next message and dispatches it; the system then may hold more behind it.
bool TWin32Display::Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals, uint32_t Seen) {
  (void)Queue;
  (void)Signals;
  (void)Seen;
  MSG message;
  const BOOL result = GetMessageW(&message, nullptr, 0, 0);
  if (result == 0)
    PushLost("the quit message was posted");
  else if (result == -1)
    PushLost("cannot take messages: " + SystemErrorText(GetLastError()));
  else
    DispatchOwn(message);
  return result > 0;
}

void TWin32Display::Wake() {
  if (!FWakePending.exchange(true)) PostMessageW(FWakeWindow, WakeMessage, 0, 0);
}

// Through the window's queue, so that the program's loop takes the request as it takes a
// click or a key, after the client's call has returned.
void TWin32Display::PostAccessibleRequest(const TDisplayEvent& Request) {
  const LPARAM focus = Request.Kind == TDisplayEvent::TKind::FocusRequest ? 1 : 0;
  if (FWindow)
    PostMessageW(FWindow, AccessibleRequestMessage, static_cast<WPARAM>(Request.Target), focus);
}

}  // namespace korvenel
