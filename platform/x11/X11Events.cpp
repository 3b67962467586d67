#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/x11/X11Display.h"

namespace korvenel {

using TKind = TDisplayEvent::TKind;

namespace {

TDisplayEvent EventOf(TKind Kind) {
  TDisplayEvent Event;
  Event.Kind = Kind;
  return Event;
}

TDisplayEvent PointerEvent(TKind Kind, int32_t X, int32_t Y) {
  TDisplayEvent Event = EventOf(Kind);
  Event.X = X;
  Event.Y = Y;
  return Event;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

// Queued events go first. The program serves every waiting request after each event it takes,
// so a request waits at most one event; an event taken only when no wake is pending would wait
// behind the workers' stream of requests for the whole race. Events that Xlib has already read
// are taken before the loop blocks, since the connection's socket is no longer readable for
// them; XPending also flushes what this program has asked of the server, so nothing is left
// unsent while the loop sleeps.
TDisplayEvent TX11Display::WaitEvent() {
  for (;;) {
    while (XPending(FDisplay) > 0) {
      XEvent E;
      XNextEvent(FDisplay, &E);
      if (std::optional<TDisplayEvent> Event = Translate(E)) return *Event;
    }
    const TReady Ready = WaitForInput();
    if (Ready == TReady::Wake) return TakeWake();
    if (Ready == TReady::Failed) {
      TDisplayEvent Lost = EventOf(TKind::Lost);
      Lost.Message = std::string("korvenel: cannot wait for events: ") + std::strerror(errno);
      return Lost;
    }
  }
}

// One blocking poll() on the connection and the wake-up pipe, made only when no X event is
// queued. Input from the server is read by the XPending that follows.
TX11Display::TReady TX11Display::WaitForInput() {
  pollfd Fds[2] = {{ConnectionNumber(FDisplay), POLLIN, 0}, {FWakeRead, POLLIN, 0}};
  while (poll(Fds, 2, -1) < 0)
    if (errno != EINTR) return TReady::Failed;
  return (Fds[1].revents & POLLIN) != 0 ? TReady::Wake : TReady::Input;
}

// The flag is cleared after the pipe is drained, by an exchange: a Wake that came in between
// found it set and wrote nothing, and its request is seen by whoever handles this event, since
// the exchange reads what that Wake's exchange wrote.
TDisplayEvent TX11Display::TakeWake() {
  char Bytes[8];
  while (read(FWakeRead, Bytes, sizeof Bytes) > 0) {
  }
  FWakePending.exchange(false, std::memory_order_acq_rel);
  return EventOf(TKind::Wake);
}

// Any thread. One byte at most is ever in the pipe, so it cannot fill, and a thread that wakes
// an already woken loop costs one atomic operation.
void TX11Display::Wake() {
  if (FWakePending.exchange(true, std::memory_order_acq_rel)) return;
  const char Byte = 1;
  while (write(FWakeWrite, &Byte, 1) < 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------------------------------------
// Translating
// ---------------------------------------------------------------------------------------------

namespace {

TKey KeyOf(KeySym Symbol) {
  switch (Symbol) {
    case XK_space:
      return TKey::Space;
    case XK_Return:
    case XK_KP_Enter:
      return TKey::Enter;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return TKey::Tab;
    case XK_Escape:
      return TKey::Escape;
    default:
      return TKey::Other;
  }
}

}  // namespace

std::optional<TDisplayEvent> TX11Display::Translate(XEvent& E) {
  switch (E.type) {
    case EvExpose:
      return OnExpose(E.xexpose);
    case ButtonPress:
    case ButtonRelease:
      return OnButton(E.xbutton);
    case MotionNotify:
      return PointerEvent(TKind::MouseMove, E.xmotion.x, E.xmotion.y);
    case KeyPress:
    case KeyRelease:
      return OnKey(E.xkey);
    case EvFocusIn:
    case EvFocusOut:
      return OnFocus(E.xfocus);
    case ClientMessage:
      return OnClientMessage(E.xclient);
    case MappingNotify:
      XRefreshKeyboardMapping(&E.xmapping);  // so that key codes keep their symbols
      return {};
    default:
      return {};
  }
}

// The server splits an exposed region into rectangles sent in a row, the last with count 0;
// the program repaints their union once.
std::optional<TDisplayEvent> TX11Display::OnExpose(const XExposeEvent& E) {
  FExposeArea = FExposeArea.Union(RectOfSize(E.x, E.y, E.width, E.height));
  if (E.count > 0) return {};
  TDisplayEvent Event = EventOf(TKind::Expose);
  Event.Area = FExposeArea;
  FExposeArea = {};
  return Event;
}

std::optional<TDisplayEvent> TX11Display::OnButton(const XButtonEvent& E) {
  if (E.button != Button1) return {};
  return PointerEvent(E.type == ButtonPress ? TKind::MouseDown : TKind::MouseUp, E.x, E.y);
}

// Column 0 of the key map: the symbol without modifiers, so Shift+Tab is still Tab.
std::optional<TDisplayEvent> TX11Display::OnKey(XKeyEvent& E) {
  TDisplayEvent Event = EventOf(E.type == KeyPress ? TKind::KeyDown : TKind::KeyUp);
  Event.Key = KeyOf(XLookupKeysym(&E, 0));
  return Event;
}

// The window manager grabs the keyboard for its own shortcuts and menus; the window stays the
// active one meanwhile, so focus changes made by grabs are not reported. Nor are repeats.
std::optional<TDisplayEvent> TX11Display::OnFocus(const XFocusChangeEvent& E) {
  if (E.mode == NotifyGrab || E.mode == NotifyUngrab || E.detail == NotifyPointer) return {};
  const bool Focused = E.type == EvFocusIn;
  if (Focused == FFocused) return {};
  FFocused = Focused;
  return EventOf(Focused ? TKind::FocusIn : TKind::FocusOut);
}

// ---------------------------------------------------------------------------------------------
// Messages from the window manager
// ---------------------------------------------------------------------------------------------

std::optional<TDisplayEvent> TX11Display::OnClientMessage(const XClientMessageEvent& E) {
  if (E.message_type != FAtoms[WmProtocols] || E.format != 32) return {};
  const Atom Protocol = static_cast<Atom>(E.data.l[0]);
  if (Protocol == FAtoms[WmDeleteWindow]) return EventOf(TKind::Close);
  if (Protocol == FAtoms[NetWmPing]) AnswerPing(E);
  return {};
}

// The answer to a ping is the same message sent back to the root window.
void TX11Display::AnswerPing(const XClientMessageEvent& E) {
  const Window Root = RootWindow(FDisplay, FVisual.screen);
  XEvent Reply{};
  Reply.xclient = E;
  Reply.xclient.window = Root;
  XSendEvent(FDisplay, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &Reply);
  XFlush(FDisplay);
}

}  // namespace korvenel
