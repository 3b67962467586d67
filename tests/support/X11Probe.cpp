#include "tests/support/X11Probe.h"

#include <poll.h>

#include <chrono>

#include "platform/x11/X11Display.h"

namespace korvenel {

namespace {

Atom AtomOf(Display* Connection, const std::string& Name) {
  return XInternAtom(Connection, Name.c_str(), False);
}

// The whole of a property, whatever its type and format.
struct TRawProperty {
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0;
  unsigned char* Data = nullptr;
  ~TRawProperty() {
    if (Data) XFree(Data);
  }
};

void ReadProperty(Display* Connection, Window Owner, const std::string& Name, TRawProperty& P) {
  unsigned long After = 0;
  XGetWindowProperty(Connection, Owner, AtomOf(Connection, Name), 0, 1 << 20, False,
                     AnyPropertyType, &P.Type, &P.Format, &P.Count, &After, &P.Data);
}

std::vector<long> Longs(const TRawProperty& P) {
  if (P.Format != 32 || !P.Data) return {};
  const long* Items = reinterpret_cast<const long*>(P.Data);
  return {Items, Items + P.Count};
}

// Sends a client message in the form window managers use: format 32, five longs.
void SendMessage(Display* Connection, Window Target, Window About, Atom Type,
                 std::initializer_list<long> Data, long Mask) {
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = About;
  E.xclient.message_type = Type;
  E.xclient.format = 32;
  int I = 0;
  for (long Item : Data)
    E.xclient.data.l[I++] = Item;
  XSendEvent(Connection, Target, False, Mask, &E);
  XSync(Connection, False);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Connection
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TX11Probe> TX11Probe::Open() {
  Display* Connection = XOpenDisplay(nullptr);
  if (!Connection) return nullptr;
  return std::unique_ptr<TX11Probe>(new TX11Probe(Connection));
}

TX11Probe::~TX11Probe() {
  XCloseDisplay(FDisplay);
}

TX11Probe::TWindowId TX11Probe::Root() {
  return DefaultRootWindow(FDisplay);
}

TSize TX11Probe::ScreenSize() {
  return {DisplayWidth(FDisplay, DefaultScreen(FDisplay)),
          DisplayHeight(FDisplay, DefaultScreen(FDisplay))};
}

void TX11Probe::Sync() {
  XSync(FDisplay, False);
}

// ---------------------------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------------------------

TX11Probe::TText TX11Probe::Text(TWindowId Id, const std::string& Property) {
  TRawProperty P;
  ReadProperty(FDisplay, Id, Property, P);
  if (P.Format != 8 || !P.Data) return {};
  char* TypeName = XGetAtomName(FDisplay, P.Type);
  TText Result{TypeName, std::string(reinterpret_cast<const char*>(P.Data), P.Count)};
  XFree(TypeName);
  return Result;
}

// Xlib widens each 32-bit item to a long with its sign; the cast takes back the 32 bits.
std::vector<uint32_t> TX11Probe::Numbers(TWindowId Id, const std::string& Property) {
  TRawProperty P;
  ReadProperty(FDisplay, Id, Property, P);
  std::vector<uint32_t> Numbers;
  for (long Item : Longs(P))
    Numbers.push_back(static_cast<uint32_t>(Item));
  return Numbers;
}

std::vector<std::string> TX11Probe::AtomNames(TWindowId Id, const std::string& Property) {
  TRawProperty P;
  ReadProperty(FDisplay, Id, Property, P);
  std::vector<std::string> Names;
  if (P.Type != XA_ATOM) return Names;
  for (long Item : Longs(P)) {
    char* Name = XGetAtomName(FDisplay, static_cast<Atom>(Item));
    Names.emplace_back(Name ? Name : "");
    if (Name) XFree(Name);
  }
  return Names;
}

TX11Probe::TSizeHints TX11Probe::SizeHints(TWindowId Id) {
  XSizeHints Hints{};
  long Supplied = 0;
  if (!XGetWMNormalHints(FDisplay, Id, &Hints, &Supplied)) return {};
  return {.MinSizeSet = (Hints.flags & PMinSize) != 0,
          .MaxSizeSet = (Hints.flags & PMaxSize) != 0,
          .UserPositionSet = (Hints.flags & USPosition) != 0,
          .GravityIsNorthWest =
              (Hints.flags & PWinGravity) != 0 && Hints.win_gravity == NorthWestGravity,
          .MinSize = {Hints.min_width, Hints.min_height},
          .MaxSize = {Hints.max_width, Hints.max_height}};
}

void TX11Probe::SetText(TWindowId Id, const std::string& Property, const std::string& Latin1) {
  XChangeProperty(FDisplay, Id, AtomOf(FDisplay, Property), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Latin1.data()),
                  static_cast<int>(Latin1.size()));
  XSync(FDisplay, False);
}

// ---------------------------------------------------------------------------------------------
// Geometry and pixels
// ---------------------------------------------------------------------------------------------

TRect TX11Probe::ClientOnScreen(TWindowId Id) {
  Window RootId = 0, Child = 0;
  int X = 0, Y = 0;
  unsigned Width = 0, Height = 0, Border = 0, Depth = 0;
  XGetGeometry(FDisplay, Id, &RootId, &X, &Y, &Width, &Height, &Border, &Depth);
  XTranslateCoordinates(FDisplay, Id, RootId, 0, 0, &X, &Y, &Child);
  return RectOfSize(X, Y, static_cast<int32_t>(Width), static_cast<int32_t>(Height));
}

std::vector<TPixel> TX11Probe::Pixels(TWindowId Id, const TRect& Area) {
  XImage* Image =
      XGetImage(FDisplay, Id, Area.Left, Area.Top, Area.Width(), Area.Height(), AllPlanes, ZPixmap);
  std::vector<TPixel> Result;
  if (!Image) return Result;
  for (int32_t Y = 0; Y < Area.Height(); ++Y)
    for (int32_t X = 0; X < Area.Width(); ++X)
      Result.push_back(static_cast<TPixel>(XGetPixel(Image, X, Y)) & 0xFFFFFF);
  XDestroyImage(Image);
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Events as the server sends them
// ---------------------------------------------------------------------------------------------

void TX11Probe::SendKey(TWindowId Id, const std::string& KeyName, bool Press) {
  XEvent E{};
  E.xkey.type = Press ? KeyPress : KeyRelease;
  E.xkey.window = Id;
  E.xkey.root = Root();
  E.xkey.same_screen = True;
  E.xkey.keycode = XKeysymToKeycode(FDisplay, XStringToKeysym(KeyName.c_str()));
  XSendEvent(FDisplay, Id, False, Press ? KeyPressMask : KeyReleaseMask, &E);
  XSync(FDisplay, False);
}

void TX11Probe::SendButton(TWindowId Id, unsigned Button, bool Press, TPoint At) {
  XEvent E{};
  E.xbutton.type = Press ? ButtonPress : ButtonRelease;
  E.xbutton.window = Id;
  E.xbutton.root = Root();
  E.xbutton.same_screen = True;
  E.xbutton.button = Button;
  E.xbutton.x = At.X;
  E.xbutton.y = At.Y;
  XSendEvent(FDisplay, Id, False, Press ? ButtonPressMask : ButtonReleaseMask, &E);
  XSync(FDisplay, False);
}

void TX11Probe::SendMotion(TWindowId Id, TPoint At) {
  XEvent E{};
  E.xmotion.type = MotionNotify;
  E.xmotion.window = Id;
  E.xmotion.root = Root();
  E.xmotion.same_screen = True;
  E.xmotion.x = At.X;
  E.xmotion.y = At.Y;
  XSendEvent(FDisplay, Id, False, PointerMotionMask, &E);
  XSync(FDisplay, False);
}

void TX11Probe::SendExpose(TWindowId Id, const TRect& Area, int Count) {
  XEvent E{};
  E.xexpose.type = EvExpose;
  E.xexpose.window = Id;
  E.xexpose.x = Area.Left;
  E.xexpose.y = Area.Top;
  E.xexpose.width = Area.Width();
  E.xexpose.height = Area.Height();
  E.xexpose.count = Count;
  XSendEvent(FDisplay, Id, False, ExposureMask, &E);
  XSync(FDisplay, False);
}

void TX11Probe::SendFocus(TWindowId Id, bool In, bool ByGrab) {
  XEvent E{};
  E.xfocus.type = In ? EvFocusIn : EvFocusOut;
  E.xfocus.window = Id;
  E.xfocus.mode = !ByGrab ? NotifyNormal : In ? NotifyUngrab : NotifyGrab;
  E.xfocus.detail = NotifyNonlinear;
  XSendEvent(FDisplay, Id, False, FocusChangeMask, &E);
  XSync(FDisplay, False);
}

void TX11Probe::SetFocus(TWindowId Id) {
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
  XSelectInput(FDisplay, Root(), SubstructureNotifyMask);
  SendMessage(FDisplay, Id, Id, AtomOf(FDisplay, "WM_PROTOCOLS"),
              {static_cast<long>(AtomOf(FDisplay, "_NET_WM_PING")), Stamp, static_cast<long>(Id)},
              NoEventMask);
}

bool TX11Probe::AwaitPong(long Stamp, int Milliseconds) {
  using namespace std::chrono;
  const auto Deadline = steady_clock::now() + milliseconds(Milliseconds);
  const Atom Ping = AtomOf(FDisplay, "_NET_WM_PING");
  for (;;) {
    XEvent E;
    while (XCheckTypedWindowEvent(FDisplay, Root(), ClientMessage, &E))
      if (E.xclient.format == 32 && static_cast<Atom>(E.xclient.data.l[0]) == Ping &&
          E.xclient.data.l[1] == Stamp)
        return true;
    const auto Left = duration_cast<milliseconds>(Deadline - steady_clock::now()).count();
    if (Left <= 0) return false;
    pollfd Connection{ConnectionNumber(FDisplay), POLLIN, 0};
    poll(&Connection, 1, static_cast<int>(Left));
  }
}

// _NET_CLOSE_WINDOW, source 2 (a pager): the window manager then closes the window its usual
// way, with WM_DELETE_WINDOW when the window takes it.
void TX11Probe::AskWindowManagerToClose(TWindowId Id) {
  SendMessage(FDisplay, Root(), Id, AtomOf(FDisplay, "_NET_CLOSE_WINDOW"), {CurrentTime, 2},
              SubstructureRedirectMask | SubstructureNotifyMask);
}

void TX11Probe::ProvokeBadWindow() {
  const Window Gone = XCreateSimpleWindow(FDisplay, Root(), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(FDisplay, Gone);
  XMapWindow(FDisplay, Gone);
  XSync(FDisplay, False);
}

TX11Probe::TWindowId X11WindowOf(TDisplay& Target) {
  auto* X11 = dynamic_cast<TX11Display*>(&Target);
  return X11 ? X11->WindowId() : 0;
}

}  // namespace korvenel
