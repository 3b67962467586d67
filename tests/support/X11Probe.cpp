/*
 * Watches and drives windows over an Xlib connection of its own, so that a test can treat a
 * program as the server, a window manager or another client would: it reads and writes properties,
 * makes up events and reads back geometry and pixels. Most requests end in XSync, so the server
 * has processed them when the method returns, though the program that receives an event may not
 * have handled it yet. Answers that come as events are awaited by emptying the event queue and
 * then polling the connection until a deadline. SendPing has to come before AwaitPong, since it
 * selects the events the answer arrives by.
 */
#include "tests/support/X11Probe.h"

#include <poll.h>

#include <chrono>
#include <string>

#include "platform/x11/X11Display.h"

namespace korvenel {

namespace {

Atom AtomOf(Display* Connection, const std::string& Name) {
  // False has the server create the atom when no client has used the name yet.
  return XInternAtom(Connection, Name.c_str(), False);
}

// The whole of a property, whatever its type and format.
struct TRawProperty {
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0;
  unsigned char* Data = nullptr;
  // Xlib allocates Data, and this frees it on every way out of a reader. A copy would free it
  // twice, so the struct is passed by reference.
  ~TRawProperty() {
    if (Data) XFree(Data);
  }
};

void ReadProperty(Display* Connection, Window Owner, const std::string& Name, TRawProperty& P) {
  unsigned long after = 0;
  // The length is in 32-bit units, so at most 4 MiB is read. A property the window does not have
  // leaves Format 0 and Data null, which the readers test for.
  XGetWindowProperty(Connection, Owner, AtomOf(Connection, Name), 0, 1 << 20, False,
                     AnyPropertyType, &P.Type, &P.Format, &P.Count, &after, &P.Data);
}

std::vector<long> Longs(const TRawProperty& P) {
  // Xlib stores format-32 items as longs, 8 bytes each on 64-bit Linux, and counts items, not
  // bytes. Reading them as 32-bit integers would give wrong values there.
  if (P.Format != 32 || !P.Data) return {};
  const long* items = reinterpret_cast<const long*>(P.Data);
  return {items, items + P.Count};
}

// Sends a client message in the form window managers use: format 32, five longs.
void SendMessage(Display* Connection, Window Target, Window About, Atom Type,
                 std::initializer_list<long> Data, long Mask) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  // Target and About differ in requests to the window manager: the event goes to the root window
  // and names the window it concerns.
  e.xclient.window = About;
  e.xclient.message_type = Type;
  e.xclient.format = 32;
  // The event has room for five longs, so Data must not hold more. Slots not given stay zero, as
  // with the empty list of AwaitWindowManagerAnswers.
  int i = 0;
  for (long item : Data)
    e.xclient.data.l[i++] = item;
  XSendEvent(Connection, Target, False, Mask, &e);
  XSync(Connection, False);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TX11Probe> TX11Probe::Open() {
  // A null name makes Xlib take the display from the DISPLAY environment variable.
  Display* connection = XOpenDisplay(nullptr);
  if (!connection) return nullptr;
  return std::unique_ptr<TX11Probe>(new TX11Probe(connection));
}

TX11Probe::~TX11Probe() {
  // With the connection the server also destroys the windows made over it, such as a cover still
  // standing.
  XCloseDisplay(FDisplay);
}

TX11Probe::TWindowId TX11Probe::Root() {
  return DefaultRootWindow(FDisplay);
}

TSize TX11Probe::ScreenSize() {
  // Both sizes come from what Xlib recorded about the screen, without asking the server.
  return {DisplayWidth(FDisplay, DefaultScreen(FDisplay)),
          DisplayHeight(FDisplay, DefaultScreen(FDisplay))};
}

void TX11Probe::Sync() {
  // False keeps events already received in the queue; True would throw them away, a waiting pong
  // among them.
  XSync(FDisplay, False);
}

// ---------------------------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------------------------

TX11Probe::TText TX11Probe::Text(TWindowId Id, const std::string& Property) {
  TRawProperty p;
  ReadProperty(FDisplay, Id, Property, p);
  if (p.Format != 8 || !p.Data) return {};
  char* typeName = XGetAtomName(FDisplay, p.Type);
  // Built with the count, the string keeps embedded zeros, such as the one between the two parts
  // of WM_CLASS.
  TText result{typeName, std::string(reinterpret_cast<const char*>(p.Data), p.Count)};
  XFree(typeName);
  return result;
}

// Xlib widens each 32-bit item to a long with its sign; the cast takes back the 32 bits.
std::vector<uint32_t> TX11Probe::Numbers(TWindowId Id, const std::string& Property) {
  TRawProperty p;
  ReadProperty(FDisplay, Id, Property, p);
  std::vector<uint32_t> numbers;
  // An item 0xFFFFFFFF arrives as the long -1 and leaves as 4294967295.
  for (long item : Longs(p))
    numbers.push_back(static_cast<uint32_t>(item));
  return numbers;
}

std::vector<std::string> TX11Probe::AtomNames(TWindowId Id, const std::string& Property) {
  TRawProperty p;
  ReadProperty(FDisplay, Id, Property, p);
  std::vector<std::string> names;
  // A missing property has type 0 and so gives an empty list too.
  if (p.Type != XA_ATOM) return names;
  for (long item : Longs(p)) {
    char* name = XGetAtomName(FDisplay, static_cast<Atom>(item));
    // An atom without a name adds an empty string, so that names keep the positions of their
    // items.
    names.emplace_back(name ? name : "");
    if (name) XFree(name);
  }
  return names;
}

namespace {

std::string GravityName(int Gravity) {
  // The order is that of X's gravity numbers, from 0 for Forget to 10 for Static: 5 gives
  // "Center", while 12 is out of range and gives "12".
  static const char* const names[] = {"Forget", "NorthWest", "North", "NorthEast",
                                      "West",   "Center",    "East",  "SouthWest",
                                      "South",  "SouthEast", "Static"};
  return Gravity >= 0 && Gravity <= StaticGravity ? names[Gravity] : std::to_string(Gravity);
}

}  // namespace

TX11Probe::TSizeHints TX11Probe::SizeHints(TWindowId Id) {
  XSizeHints hints{};
  long supplied = 0;
  // A window without the hints gives a result with no flag set.
  if (!XGetWMNormalHints(FDisplay, Id, &hints, &supplied)) return {};
  // The gravity field means something only when its flag is set; otherwise the name stays empty.
  const bool gravitySet = (hints.flags & PWinGravity) != 0;
  // The sizes are copied whether or not their flags are set, so a caller must look at MinSizeSet
  // before MinSize, and at MaxSizeSet before MaxSize.
  return {.MinSizeSet = (hints.flags & PMinSize) != 0,
          .MaxSizeSet = (hints.flags & PMaxSize) != 0,
          .UserPositionSet = (hints.flags & USPosition) != 0,
          .GravityIsNorthWest = gravitySet && hints.win_gravity == NorthWestGravity,
          .Gravity = gravitySet ? GravityName(hints.win_gravity) : std::string(),
          .MinSize = {hints.min_width, hints.min_height},
          .MaxSize = {hints.max_width, hints.max_height}};
}

void TX11Probe::SetText(TWindowId Id, const std::string& Property, const std::string& Latin1) {
  // Format 8 counts bytes, and the string's terminating zero is not stored.
  XChangeProperty(FDisplay, Id, AtomOf(FDisplay, Property), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Latin1.data()),
                  static_cast<int>(Latin1.size()));
  XSync(FDisplay, False);
}

// Xlib takes format-32 items as longs.
void TX11Probe::SetNumbers(TWindowId Id, const std::string& Property,
                           const std::vector<uint32_t>& Values) {
  const std::vector<long> items(Values.begin(), Values.end());
  XChangeProperty(FDisplay, Id, AtomOf(FDisplay, Property), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
  XSync(FDisplay, False);
}

void TX11Probe::SetAtoms(TWindowId Id, const std::string& Property,
                         const std::vector<std::string>& Names) {
  std::vector<long> items;
  for (const std::string& name : Names)
    items.push_back(static_cast<long>(AtomOf(FDisplay, name)));
  // An empty list leaves the property in place with no items, which differs from not having it.
  XChangeProperty(FDisplay, Id, AtomOf(FDisplay, Property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
  XSync(FDisplay, False);
}

// ---------------------------------------------------------------------------------------------
// The desktop
// ---------------------------------------------------------------------------------------------

void TX11Probe::SetMonitors(const std::vector<TMonitor>& Monitors) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(FDisplay, Root());
  // The first output, if the screen has one, is kept by value, because the resources are freed
  // before it is used.
  const RROutput output = resources && resources->noutput > 0 ? resources->outputs[0] : 0;
  if (resources) XRRFreeScreenResources(resources);
  for (size_t i = 0; i < Monitors.size(); ++i) {
    // Only the first monitor gets the real output, which then no longer counts as a monitor of its
    // own; the others are areas without an output.
    const bool takesOutput = i == 0 && output != 0;
    XRRMonitorInfo* monitor = XRRAllocateMonitor(FDisplay, takesOutput ? 1 : 0);
    const TRect& bounds = Monitors[i].Bounds;
    // The names depend on the index alone, so a later call replaces the monitors of the same
    // index.
    monitor->name = AtomOf(FDisplay, "probe-monitor-" + std::to_string(i));
    monitor->primary = Monitors[i].Primary;
    monitor->x = bounds.Left;
    monitor->y = bounds.Top;
    monitor->width = bounds.Width();
    monitor->height = bounds.Height();
    // Millimetres at 96 pixels an inch.
    monitor->mwidth = bounds.Width() * 254 / 960;
    // 25.4 mm for 96 pixels in whole numbers, multiplied first to lose little: a height of 1080
    // gives 285, the fraction dropped.
    monitor->mheight = bounds.Height() * 254 / 960;
    if (takesOutput) monitor->outputs[0] = output;
    XRRSetMonitor(FDisplay, Root(), monitor);
    XFree(monitor);
  }
  XSync(FDisplay, False);
}

void TX11Probe::MovePointer(TPoint At) {
  // With no source window the move is unconditional, and At counts from the root window's corner.
  XWarpPointer(FDisplay, NoResource, Root(), 0, 0, 0, 0, At.X, At.Y);
  XSync(FDisplay, False);
}

// ---------------------------------------------------------------------------------------------
// Geometry and pixels
// ---------------------------------------------------------------------------------------------

TRect TX11Probe::ClientOnScreen(TWindowId Id) {
  Window rootId = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(FDisplay, Id, &rootId, &x, &y, &width, &height, &border, &depth);
  // XGetGeometry gives a position relative to the parent, which is a frame once a window manager
  // has reparented the window. Translating the client's own corner to the root replaces it with
  // the place on the screen.
  XTranslateCoordinates(FDisplay, Id, rootId, 0, 0, &x, &y, &child);
  return RectOfSize(x, y, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

std::vector<TPixel> TX11Probe::Pixels(TWindowId Id, const TRect& Area) {
  XImage* image =
      XGetImage(FDisplay, Id, Area.Left, Area.Top, Area.Width(), Area.Height(), AllPlanes, ZPixmap);
  std::vector<TPixel> result;
  // A failed read gives an empty list, so a caller should check the size before indexing.
  if (!image) return result;
  // Row by row from the top: pixel (x, y) of Area is at y * Area.Width() + x. The mask drops the
  // bits above the low 24, so that padding or alpha cannot spoil a comparison.
  for (int32_t y = 0; y < Area.Height(); ++y)
    for (int32_t x = 0; x < Area.Width(); ++x)
      result.push_back(static_cast<TPixel>(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Events as the server sends them
// ---------------------------------------------------------------------------------------------

void TX11Probe::SendKey(TWindowId Id, const std::string& KeyName, bool Press) {
  XEvent e{};
  e.xkey.type = Press ? KeyPress : KeyRelease;
  e.xkey.window = Id;
  e.xkey.root = Root();
  e.xkey.same_screen = True;
  // KeyName is a keysym's name, such as "Return" or "space". The event carries the key alone, with
  // no modifier held, so a capital letter arrives as its unshifted key.
  e.xkey.keycode = XKeysymToKeycode(FDisplay, XStringToKeysym(KeyName.c_str()));
  // The mask picks the receivers: only clients that selected this kind of event on the window get
  // it, and False stops it from passing to ancestors.
  XSendEvent(FDisplay, Id, False, Press ? KeyPressMask : KeyReleaseMask, &e);
  XSync(FDisplay, False);
}

void TX11Probe::SendButton(TWindowId Id, unsigned Button, bool Press, TPoint At) {
  XEvent e{};
  e.xbutton.type = Press ? ButtonPress : ButtonRelease;
  e.xbutton.window = Id;
  e.xbutton.root = Root();
  e.xbutton.same_screen = True;
  e.xbutton.button = Button;
  // At counts from the window's own corner; the root coordinates stay zero.
  e.xbutton.x = At.X;
  e.xbutton.y = At.Y;
  XSendEvent(FDisplay, Id, False, Press ? ButtonPressMask : ButtonReleaseMask, &e);
  XSync(FDisplay, False);
}

void TX11Probe::SendMotion(TWindowId Id, TPoint At) {
  XEvent e{};
  e.xmotion.type = MotionNotify;
  e.xmotion.window = Id;
  e.xmotion.root = Root();
  e.xmotion.same_screen = True;
  // The state stays zero, so the event reports no button as held, even between a press and a
  // release sent by SendButton.
  e.xmotion.x = At.X;
  e.xmotion.y = At.Y;
  XSendEvent(FDisplay, Id, False, PointerMotionMask, &e);
  XSync(FDisplay, False);
}

void TX11Probe::MovePointer(TWindowId Id, TPoint At) {
  // Moves the real pointer, so the server makes the crossing and motion events itself. XFlush only
  // sends the request: the pointer may not have moved yet on return.
  XWarpPointer(FDisplay, NoResource, Id, 0, 0, 0, 0, At.X, At.Y);
  XFlush(FDisplay);
}

void TX11Probe::SendExpose(TWindowId Id, const TRect& Area, int Count) {
  XEvent e{};
  e.xexpose.type = EvExpose;
  e.xexpose.window = Id;
  e.xexpose.x = Area.Left;
  e.xexpose.y = Area.Top;
  e.xexpose.width = Area.Width();
  e.xexpose.height = Area.Height();
  // The number of exposes still to follow in the series; 0 marks the last, on which many programs
  // repaint.
  e.xexpose.count = Count;
  XSendEvent(FDisplay, Id, False, ExposureMask, &e);
  XSync(FDisplay, False);
}

// Only tells the window of a change: the server's focus stays where it is, unlike with SetFocus.
void TX11Probe::SendFocus(TWindowId Id, bool In, bool ByGrab) {
  XEvent e{};
  e.xfocus.type = In ? EvFocusIn : EvFocusOut;
  e.xfocus.window = Id;
  // A grab takes the focus away with NotifyGrab and gives it back with NotifyUngrab, so the mode
  // depends on the direction as well.
  e.xfocus.mode = !ByGrab ? NotifyNormal : In ? NotifyUngrab : NotifyGrab;
  e.xfocus.detail = NotifyNonlinear;
  XSendEvent(FDisplay, Id, False, FocusChangeMask, &e);
  XSync(FDisplay, False);
}

void TX11Probe::SetFocus(TWindowId Id) {
  // The window must be viewable, or the server refuses with an error. If it is hidden later, the
  // focus falls back to the window under the pointer.
  XSetInputFocus(FDisplay, Id, RevertToPointerRoot, CurrentTime);
  XSync(FDisplay, False);
}

// ---------------------------------------------------------------------------------------------
// Window manager messages
// ---------------------------------------------------------------------------------------------

// With an empty event mask the event goes to the client that created the window, which is how
// window managers deliver WM_PROTOCOLS messages.
void TX11Probe::SendDeleteWindow(TWindowId Id) {
  SendMessage(FDisplay, Id, Id, AtomOf(FDisplay, "WM_PROTOCOLS"),
              {static_cast<long>(AtomOf(FDisplay, "WM_DELETE_WINDOW")), CurrentTime}, NoEventMask);
}

// The answer comes to the root window, where this connection listens for it from now on.
void TX11Probe::SendPing(TWindowId Id, long Stamp) {
  // Selected before the ping is sent, or a quick answer could be missed. The call replaces
  // whatever this connection had selected on the root window.
  XSelectInput(FDisplay, Root(), SubstructureNotifyMask);
  SendMessage(FDisplay, Id, Id, AtomOf(FDisplay, "WM_PROTOCOLS"),
              {static_cast<long>(AtomOf(FDisplay, "_NET_WM_PING")), Stamp, static_cast<long>(Id)},
              NoEventMask);
}

bool TX11Probe::AwaitPong(long Stamp, int Milliseconds) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(Milliseconds);
  const Atom ping = AtomOf(FDisplay, "_NET_WM_PING");
  for (;;) {
    XEvent e;
    // The queue is emptied before polling, since Xlib may already have read the answer from the
    // socket, and poll would then sleep beside it. Pongs with another stamp, such as a late answer
    // to an earlier ping, are dropped here.
    while (XCheckTypedWindowEvent(FDisplay, Root(), ClientMessage, &e))
      if (e.xclient.format == 32 && static_cast<Atom>(e.xclient.data.l[0]) == ping &&
          e.xclient.data.l[1] == Stamp)
        return true;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd connection{ConnectionNumber(FDisplay), POLLIN, 0};
    // The result does not matter: after an event, a timeout or an interruption the loop checks the
    // queue and the time again.
    poll(&connection, 1, static_cast<int>(left));
  }
}

// A window manager busy with its own start (or a loaded machine's scheduler) may take longer
// to answer than a display waits for the frame's size; once it has answered a window of the
// probe's own, it is taking requests as they come.
bool TX11Probe::AwaitWindowManagerAnswers(int Milliseconds) {
  using namespace std::chrono;
  // Never mapped; it only gives the window manager a window to put the answer on.
  const Window asker = XCreateSimpleWindow(FDisplay, Root(), 0, 0, 1, 1, 0, 0, 0);
  // Has to come before the request, so that the property's change is reported.
  XSelectInput(FDisplay, asker, PropertyChangeMask);
  const Atom extents = AtomOf(FDisplay, "_NET_FRAME_EXTENTS");
  SendMessage(FDisplay, Root(), asker, AtomOf(FDisplay, "_NET_REQUEST_FRAME_EXTENTS"), {},
              SubstructureRedirectMask | SubstructureNotifyMask);
  const auto deadline = steady_clock::now() + milliseconds(Milliseconds);
  bool answered = false;
  while (!answered) {
    XEvent e;
    // Changes of other properties are taken off the queue and passed over.
    while (!answered && XCheckTypedWindowEvent(FDisplay, asker, PropertyNotify, &e))
      answered = e.xproperty.atom == extents;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (answered || left <= 0) break;
    pollfd connection{ConnectionNumber(FDisplay), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
  }
  // Reached after an answer and after a timeout alike, so the window never outlives the call.
  XDestroyWindow(FDisplay, asker);
  XSync(FDisplay, False);
  return answered;
}

// _NET_CLOSE_WINDOW, source 2 (a pager): the window manager then closes the window its usual
// way, with WM_DELETE_WINDOW when the window takes it.
void TX11Probe::AskWindowManagerToClose(TWindowId Id) {
  SendMessage(FDisplay, Root(), Id, AtomOf(FDisplay, "_NET_CLOSE_WINDOW"), {CurrentTime, 2},
              SubstructureRedirectMask | SubstructureNotifyMask);
}

// ---------------------------------------------------------------------------------------------
// Windows of its own
// ---------------------------------------------------------------------------------------------

TX11Probe::TWindowId TX11Probe::Cover(const TRect& Area) {
  XSetWindowAttributes attributes{};
  // Keeps the window manager from framing or placing the window, so it covers exactly Area. The
  // server paints the black background itself, with no expose to handle here.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(FDisplay, DefaultScreen(FDisplay));
  const Window cover =
      XCreateWindow(FDisplay, Root(), Area.Left, Area.Top, static_cast<unsigned>(Area.Width()),
                    static_cast<unsigned>(Area.Height()), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(FDisplay, cover);
  XSync(FDisplay, False);
  return cover;
}

void TX11Probe::MoveWindow(TWindowId Id, TPoint To) {
  // For a cover, To is in screen coordinates. The move of a managed window is passed to the window
  // manager instead, so it may not be done on return.
  XMoveWindow(FDisplay, Id, To.X, To.Y);
  XSync(FDisplay, False);
}

void TX11Probe::DestroyWindow(TWindowId Id) {
  XDestroyWindow(FDisplay, Id);
  XSync(FDisplay, False);
}

void TX11Probe::ProvokeBadWindow() {
  const Window gone = XCreateSimpleWindow(FDisplay, Root(), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(FDisplay, gone);
  // The id is known to be dead by now, so the server answers with a BadWindow error. XSync waits
  // for it, and the process's Xlib error handler runs before this returns.
  XMapWindow(FDisplay, gone);
  XSync(FDisplay, False);
}

TX11Probe::TWindowId X11WindowOf(TDisplay& Target) {
  auto* x11 = dynamic_cast<TX11Display*>(&Target);
  // 0 is no window's id, and tells the caller that the display is not an X11 one.
  return x11 ? x11->WindowId() : 0;
}

}  // namespace korvenel
