#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/x11/X11Display.h"

namespace korvenel {

using TKind = TDisplayEvent::TKind;

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

// The queue (EventQueue.h) hands the events out. Events that Xlib has already read are taken
// before the loop blocks, since the connection's socket is no longer readable for them;
// XPending also flushes what this program has asked of the server, so nothing is left unsent
// while the loop sleeps. Once the window is lost (destroyed by another client, or a request on
// it failed as such) that loss is the only event left.
TDisplayEvent TX11Display::WaitEvent() {
  if (FWindowLost) return WindowLost();
  return FEvents.Wait();
}

// The wake-up pipe is left alone: a pending Wake is WaitEvent's to return.
std::optional<TDisplayEvent> TX11Display::PollEvent() {
  if (FWindowLost) return WindowLost();
  return FEvents.Poll();
}

// The next event the server has sent, translated, reading what has reached the socket but never
// waiting for more; one that means nothing to the program gives none.
bool TX11Display::TakeSystemMessage(TEventQueue& Queue) {
  if (!FWindowLost && XPending(FDisplay) > 0) {
    XEvent e;
    XNextEvent(FDisplay, &e);
    if (std::optional<TDisplayEvent> event = Translate(e)) Queue.Post(*event);
    return true;
  }
  if (!FWindowLost) return false;
  Queue.Post(WindowLost());
  return true;
}

// Only what has been read already: motion still on its way is not waited for.
bool TX11Display::SystemMotionNext() {
  if (FWindowLost || XEventsQueued(FDisplay, QueuedAfterReading) <= 0) return false;
  XEvent next;
  XPeekEvent(FDisplay, &next);
  return next.type == MotionNotify;
}

// The poll is made only when no X event is queued. The pipe is drained before the queue takes
// the wake, whose flag is cleared when the wake is handed out (WakeTaken): a Wake that comes in
// between finds it set and writes nothing, and its request is seen by whoever handles this
// wake, since that flag's exchange reads what the Wake's exchange wrote.
bool TX11Display::Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals, uint32_t Seen) {
  (void)Signals;
  (void)Seen;
  if (FWindowLost || XPending(FDisplay) > 0) return true;
  const TReady ready = WaitForInput();
  if (ready == TReady::Wake) {
    char bytes[8];
    while (read(FWakeRead, bytes, sizeof bytes) > 0) {
    }
    Queue.Wake();
  } else if (ready == TReady::Failed) {
    Queue.Post(
        TDisplayEvent::LostEvent(std::string("cannot wait for events: ") + std::strerror(errno)));
  }
  return ready == TReady::Input;
}

void TX11Display::WakeTaken() {
  FWakePending.exchange(false, std::memory_order_acq_rel);
}

// One blocking poll() on the connection and the wake-up pipe, made only when no X event is
// queued. Input from the server is read by the XPending that follows.
TX11Display::TReady TX11Display::WaitForInput() {
  if (FAccessibility) return WaitWithAccessibility();
  pollfd fds[2] = {{ConnectionNumber(FDisplay), POLLIN, 0}, {FWakeRead, POLLIN, 0}};
  while (poll(fds, 2, -1) < 0)
    if (errno != EINTR) return TReady::Failed;
  return (fds[1].revents & POLLIN) != 0 ? TReady::Wake : TReady::Input;
}

// The same poll with the accessibility bus's descriptors beside them, and its timeouts. What
// comes from the bus is handled here; an action it asks for is queued as an event, which the
// loop takes next (Other). A bus that has gone is let go, to be connected again when the
// launcher names one anew.
TX11Display::TReady TX11Display::WaitWithAccessibility() {
  FPollFds.assign({{ConnectionNumber(FDisplay), POLLIN, 0}, {FWakeRead, POLLIN, 0}});
  FAccessibility->AddPollFds(FPollFds);
  int ready = 0;
  while ((ready = poll(FPollFds.data(), FPollFds.size(), FAccessibility->PollTimeout())) < 0)
    if (errno != EINTR) return TReady::Failed;
  FAccessibility->Handle(FPollFds);
  if (FAccessibility->Lost()) FAccessibility.reset();
  if ((FPollFds[1].revents & POLLIN) != 0) return TReady::Wake;
  if ((FPollFds[0].revents & POLLIN) != 0) return TReady::Input;
  return TReady::Other;
}

// Any thread. One byte at most is ever in the pipe, so it cannot fill, and a thread that wakes
// an already woken loop costs one atomic operation.
void TX11Display::Wake() {
  if (FWakePending.exchange(true, std::memory_order_acq_rel)) return;
  const char byte = 1;
  while (write(FWakeWrite, &byte, 1) < 0 && errno == EINTR) {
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
      return TDisplayEvent::Pointer(TKind::MouseMove, E.xmotion.x, E.xmotion.y);
    case KeyPress:
    case KeyRelease:
      return OnKey(E.xkey);
    case EvFocusIn:
    case EvFocusOut:
      return OnFocus(E.xfocus);
    case ClientMessage:
      return OnClientMessage(E.xclient);
    case DestroyNotify:
      return OnDestroy(E.xdestroywindow);
    case PropertyNotify:
      if (FAccessibleModel && E.xproperty.window == RootWindow(FDisplay, FVisual.screen) &&
          E.xproperty.atom == FAtoms[AtSpiBus])
        ConnectAccessibility();
      return {};
    case MappingNotify:
      XRefreshKeyboardMapping(&E.xmapping);  // so that key codes keep their symbols
      return {};
    default:
      return {};
  }
}

// The server splits an exposed region into rectangles sent in a row, the last with count 0;
// the program repaints them together, each as it is, so that a small uncover costs a small
// paint.
std::optional<TDisplayEvent> TX11Display::OnExpose(const XExposeEvent& E) {
  FExposed.Add(RectOfSize(E.x, E.y, E.width, E.height));
  if (E.count > 0) return {};
  return TDisplayEvent::ExposeEvent(FExposed.Take());
}

std::optional<TDisplayEvent> TX11Display::OnButton(const XButtonEvent& E) {
  if (E.button != Button1) return {};
  return TDisplayEvent::Pointer(E.type == ButtonPress ? TKind::MouseDown : TKind::MouseUp, E.x,
                                E.y);
}

// Column 0 of the key map: the symbol without modifiers, so Shift+Tab is still Tab.
std::optional<TDisplayEvent> TX11Display::OnKey(XKeyEvent& E) {
  return TDisplayEvent::KeyEvent(E.type == KeyPress ? TKind::KeyDown : TKind::KeyUp,
                                 KeyOf(XLookupKeysym(&E, 0)));
}

// The window manager grabs the keyboard for its own shortcuts and menus; the window stays the
// active one meanwhile, so focus changes made by grabs are not reported. Nor are repeats.
std::optional<TDisplayEvent> TX11Display::OnFocus(const XFocusChangeEvent& E) {
  if (E.mode == NotifyGrab || E.mode == NotifyUngrab || E.detail == NotifyPointer) return {};
  const bool focused = E.type == EvFocusIn;
  if (focused == FFocused) return {};
  FFocused = focused;
  return TDisplayEvent::Of(focused ? TKind::FocusIn : TKind::FocusOut);
}

// ---------------------------------------------------------------------------------------------
// Messages from the window manager
// ---------------------------------------------------------------------------------------------

std::optional<TDisplayEvent> TX11Display::OnClientMessage(const XClientMessageEvent& E) {
  if (E.message_type != FAtoms[WmProtocols] || E.format != 32) return {};
  const Atom protocol = static_cast<Atom>(E.data.l[0]);
  if (protocol == FAtoms[WmDeleteWindow]) return TDisplayEvent::Of(TKind::Close);
  if (protocol == FAtoms[NetWmPing]) AnswerPing(E);
  return {};
}

// ---------------------------------------------------------------------------------------------
// The window's loss
// ---------------------------------------------------------------------------------------------

// The window's own DestroyNotify comes only while FWindow still names it: DestroyWindow
// forgets the id before the server's notice of this program's own destruction arrives.
std::optional<TDisplayEvent> TX11Display::OnDestroy(const XDestroyWindowEvent& E) {
  if (!FWindow || E.window != FWindow) return {};
  FWindowLost = true;
  return WindowLost();
}

// Every wait from then on reports it again; the program ends at the first.
TDisplayEvent TX11Display::WindowLost() {
  return TDisplayEvent::LostEvent(
      std::string("the window was destroyed by another program on display ") +
      DisplayString(FDisplay));
}

// The answer to a ping is the same message sent back to the root window.
void TX11Display::AnswerPing(const XClientMessageEvent& E) {
  const Window root = RootWindow(FDisplay, FVisual.screen);
  XEvent reply{};
  reply.xclient = E;
  reply.xclient.window = root;
  XSendEvent(FDisplay, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
  XFlush(FDisplay);
}

}  // namespace korvenel
