#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/core/Utf8.h"
#include "platform/x11/X11Display.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Creating and destroying
// ---------------------------------------------------------------------------------------------

namespace {

// StructureNotifyMask for the DestroyNotify that tells of the window's destruction by another
// client.
constexpr long WindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                              PropertyChangeMask | StructureNotifyMask;

}  // namespace

void TX11Display::CreateWindow(const TWindowParams& Params) {
  DestroyWindow();
  FAppTitle = Params.AppTitle;
  const Window root = RootWindow(FDisplay, FVisual.screen);
  FClientSize = {std::max(1, Params.ClientWidth), std::max(1, Params.ClientHeight)};
  // The visual need not be the screen's default, so the window gets a colour map of its own.
  FColormap = XCreateColormap(FDisplay, root, FVisual.visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = Params.Background & 0xFFFFFF;  // this visual's pixels are RGB
  attributes.border_pixel = 0;
  attributes.colormap = FColormap;
  attributes.event_mask = WindowEvents;
  FWindow = XCreateWindow(FDisplay, root, 0, 0, FClientSize.Width, FClientSize.Height, 0,
                          FVisual.depth, InputOutput, FVisual.visual,
                          CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  FGC = XCreateGC(FDisplay, FWindow, 0, nullptr);
  SetWmProperties(Params);
  SetTextProperty(FAtoms[NetWmName], Params.Caption);
  SetTextProperty(FAtoms[NetWmIconName], Params.AppTitle);
  SetMotifHints();
  if (Params.Icon) SetIcon(*Params.Icon);
  // The window exists on the server, properties and all, once this returns: another client
  // (a window manager, a test) may look for it, and a failed request shows up here.
  XSync(FDisplay, False);
}

void TX11Display::DestroyWindow() {
  if (!FWindow) return;
  XFreeGC(FDisplay, FGC);
  if (!FWindowLost) XDestroyWindow(FDisplay, FWindow);
  XFreeColormap(FDisplay, FColormap);
  XFlush(FDisplay);
  FWindow = 0;
  FGC = nullptr;
  FColormap = 0;
  FWindowLost = false;
}

// ---------------------------------------------------------------------------------------------
// Properties for the window manager
// ---------------------------------------------------------------------------------------------

namespace {

// WM_NAME and WM_ICON_NAME hold Latin-1 text: U+0000 to U+00FF are kept, every other
// character becomes '?'. The full text goes into _NET_WM_NAME and _NET_WM_ICON_NAME, which
// window managers prefer.
std::string Latin1FromUtf8(const std::string& Utf8) {
  std::string latin1;
  ForEachCodePoint(Utf8,
                   [&](char32_t Code) { latin1 += Code < 0x100 ? static_cast<char>(Code) : '?'; });
  return latin1;
}

XTextProperty Latin1Property(std::string& Latin1) {
  return {reinterpret_cast<unsigned char*>(Latin1.data()), XA_STRING, 8, Latin1.size()};
}

}  // namespace

// The ICCCM set in one request: names, class, size and input hints, and the client machine
// that lets a window manager tell whether the process id below is on its own host.
void TX11Display::SetWmProperties(const TWindowParams& Params) {
  std::string name = Latin1FromUtf8(Params.Caption);
  std::string iconName = Latin1FromUtf8(Params.AppTitle);
  XTextProperty nameProperty = Latin1Property(name);
  XTextProperty iconNameProperty = Latin1Property(iconName);
  XSizeHints size = FixedSizeHints();
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  std::string className = Params.AppTitle;
  XClassHint classHint{className.data(), className.data()};
  XSetWMProperties(FDisplay, FWindow, &nameProperty, &iconNameProperty, nullptr, 0, &size, &wm,
                   &classHint);
  // With WM_DELETE_WINDOW the window manager asks instead of killing the connection; with
  // _NET_WM_PING it can tell a busy program from a hung one.
  Atom protocols[] = {FAtoms[WmDeleteWindow], FAtoms[NetWmPing]};
  XSetWMProtocols(FDisplay, FWindow, protocols, 2);
  const long pid = getpid();
  XChangeProperty(FDisplay, FWindow, FAtoms[NetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

void TX11Display::SetTextProperty(Atom Property, const std::string& Utf8) {
  XChangeProperty(FDisplay, FWindow, Property, FAtoms[Utf8String], 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Utf8.data()),
                  static_cast<int>(Utf8.size()));
}

// A minimum size equal to the maximum is how a window says it cannot be resized; window
// managers then also drop maximising.
XSizeHints TX11Display::FixedSizeHints() const {
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = FClientSize.Width;
  hints.min_height = hints.max_height = FClientSize.Height;
  return hints;
}

// The Motif hints, which window managers still read for a dialog frame: five longs, namely
// flags, functions, decorations, input mode and status. The functions are Move and Close only;
// the decorations a border, a title bar and the window menu.
void TX11Display::SetMotifHints() {
  enum : long {
    MwmHintsFunctions = 1,
    MwmHintsDecorations = 2,
    MwmFuncMove = 4,
    MwmFuncClose = 32,
    MwmDecorBorder = 2,
    MwmDecorTitle = 8,
    MwmDecorMenu = 16
  };
  const long hints[5] = {MwmHintsFunctions | MwmHintsDecorations, MwmFuncMove | MwmFuncClose,
                         MwmDecorBorder | MwmDecorTitle | MwmDecorMenu, 0, 0};
  XChangeProperty(FDisplay, FWindow, FAtoms[MotifWmHints], FAtoms[MotifWmHints], 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
}

// _NET_WM_ICON is width, height, then the ARGB pixels row by row. Xlib passes format-32 data
// as longs, whatever their width.
void TX11Display::SetIcon(const TIconImage& Icon) {
  const size_t count = static_cast<size_t>(std::max(0, Icon.Width)) * std::max(0, Icon.Height);
  if (count == 0 || Icon.Pixels.size() < count) return;
  std::vector<long> data{Icon.Width, Icon.Height};
  data.insert(data.end(), Icon.Pixels.begin(), Icon.Pixels.begin() + count);
  XChangeProperty(FDisplay, FWindow, FAtoms[NetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

// ---------------------------------------------------------------------------------------------
// Showing, centred
// ---------------------------------------------------------------------------------------------

namespace {

// A format-32 property, whose items Xlib hands over as longs; empty when it is missing or of
// another type.
std::vector<unsigned long> ReadLongs(Display* Connection, Window Owner, Atom Property, Atom Type,
                                     long Most) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(Connection, Owner, Property, 0, Most, False, Type, &actualType, &format,
                     &count, &after, &data);
  std::vector<unsigned long> values;
  if (data && format == 32 && actualType == Type) {
    const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

bool Lists(const std::vector<unsigned long>& Atoms, Atom Wanted) {
  return std::find(Atoms.begin(), Atoms.end(), Wanted) != Atoms.end();
}

}  // namespace

// The window goes to the middle of its monitor, its top-left corner in the work area
// (WindowOrigin in Placement.h). A window manager that says how wide its frame will be gets the
// frame's own position with NorthWestGravity, under which it puts the outer top-left corner of
// the frame there: the position is exact. One that cannot say gets the window's centre with
// CenterGravity, under which it puts the frame's centre where the window's was, whatever the
// frame's size; along an axis where the window is held at the work area's edge instead, the
// frame's edge is held there. USPosition makes window managers (openbox among them) take the
// position instead of placing the window themselves.
void TX11Display::ShowWindow() {
  if (!FWindow) return;
  const std::vector<unsigned long> supported = ReadLongs(
      FDisplay, RootWindow(FDisplay, FVisual.screen), FAtoms[NetSupported], XA_ATOM, 4096);
  const TMonitorArea area = PlacementArea(supported);
  if (const std::optional<TExtents> frame = FrameExtentsBeforeMap(supported)) {
    const TSize outer{FClientSize.Width + frame->Left + frame->Right,
                      FClientSize.Height + frame->Top + frame->Bottom};
    const TPoint origin = WindowOrigin(area, outer);
    SetPositionHints(origin, NorthWestGravity);
    XMoveWindow(FDisplay, FWindow, origin.X, origin.Y);
  } else {
    // WindowOrigin holds a window at the work area's edge where centring would put it there or
    // beyond; the window itself stands for its frame, whose size is unknown.
    const TPoint origin = WindowOrigin(area, FClientSize);
    const bool centredAcross = origin.X > area.WorkArea.Left;
    const bool centredDown = origin.Y > area.WorkArea.Top;
    const int gravity = centredAcross ? (centredDown ? CenterGravity : NorthGravity)
                                      : (centredDown ? WestGravity : NorthWestGravity);
    SetPositionHints(origin, gravity);
    XMoveWindow(FDisplay, FWindow, origin.X, origin.Y);
  }
  XMapRaised(FDisplay, FWindow);
  XFlush(FDisplay);
}

void TX11Display::SetPositionHints(TPoint Origin, int Gravity) {
  XSizeHints hints = FixedSizeHints();
  hints.flags |= USPosition | PPosition | PWinGravity;
  hints.x = Origin.X;
  hints.y = Origin.Y;
  hints.win_gravity = Gravity;
  XSetWMNormalHints(FDisplay, FWindow, &hints);
}

// The monitors as RandR 1.5 lists them: the outputs that show something, and any monitors the
// user has set up (xrandr --setmonitor). Empty on a server without RandR 1.5.
std::vector<TMonitor> TX11Display::Monitors() {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(FDisplay, &eventBase, &errorBase) ||
      !XRRQueryVersion(FDisplay, &major, &minor) || major * 100 + minor < 105)
    return {};
  int count = 0;
  XRRMonitorInfo* found =
      XRRGetMonitors(FDisplay, RootWindow(FDisplay, FVisual.screen), True, &count);
  std::vector<TMonitor> monitors;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = found[i];
    if (m.width > 0 && m.height > 0)
      monitors.push_back({RectOfSize(m.x, m.y, m.width, m.height), m.primary != 0});
  }
  if (found) XRRFreeMonitors(found);
  return monitors;
}

// Where the pointer is on the window's screen; off every monitor when it is on another screen.
TPoint TX11Display::PointerPosition() {
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int buttons = 0;
  if (!XQueryPointer(FDisplay, RootWindow(FDisplay, FVisual.screen), &rootReturn, &child, &rootX,
                     &rootY, &windowX, &windowY, &buttons))
    return {-1, -1};
  return {rootX, rootY};
}

// _NET_WORKAREA holds one rectangle (x, y, width, height) a desktop; the current desktop's
// counts. A window manager that does not list it may have left an old one behind.
std::optional<TRect> TX11Display::WorkArea(const std::vector<unsigned long>& Supported) {
  if (!Lists(Supported, FAtoms[NetWorkarea])) return {};
  const Window root = RootWindow(FDisplay, FVisual.screen);
  const std::vector<unsigned long> desktop =
      ReadLongs(FDisplay, root, FAtoms[NetCurrentDesktop], XA_CARDINAL, 1);
  const std::vector<unsigned long> areas =
      ReadLongs(FDisplay, root, FAtoms[NetWorkarea], XA_CARDINAL, 4 * 64);
  const size_t index = desktop.empty() ? 0 : desktop[0];
  const size_t first = 4 * index < areas.size() ? 4 * index : 0;
  if (areas.size() < first + 4) return {};
  const auto value = [&](size_t I) { return static_cast<int32_t>(areas[first + I]); };
  const TRect area = RectOfSize(value(0), value(1), value(2), value(3));
  if (area.IsEmpty()) return {};
  return area;
}

TMonitorArea TX11Display::PlacementArea(const std::vector<unsigned long>& Supported) {
  const TSize screen = ScreenSize();
  const TRect monitor =
      ChosenMonitor(Monitors(), PointerPosition(), RectOfSize(0, 0, screen.Width, screen.Height));
  return {monitor, WorkAreaOn(monitor, WorkArea(Supported))};
}

// A window manager frames a window only when it maps it. One that supports
// _NET_REQUEST_FRAME_EXTENTS says beforehand how wide the frame will be. Without a window
// manager, or with one that does not say in time, the frame is unknown.
std::optional<TX11Display::TExtents> TX11Display::FrameExtentsBeforeMap(
    const std::vector<unsigned long>& Supported) {
  if (!Lists(Supported, FAtoms[NetRequestFrameExtents])) return {};
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = FWindow;
  request.xclient.message_type = FAtoms[NetRequestFrameExtents];
  request.xclient.format = 32;
  XSendEvent(FDisplay, RootWindow(FDisplay, FVisual.screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  if (!AwaitFrameExtents()) return {};
  return ReadFrameExtents();
}

// Waits for the window manager to set _NET_FRAME_EXTENTS. Some list the request and never
// answer it (fluxbox), so the wait is kept short; an answer that comes too late only makes
// the window go by its centre. Other events stay queued.
bool TX11Display::AwaitFrameExtents() {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + FrameExtentsWait;
  auto isExtentsNotify = [](Display*, XEvent* E, XPointer Self) -> Bool {
    const TX11Display& d = *reinterpret_cast<const TX11Display*>(Self);
    return E->type == PropertyNotify && E->xproperty.window == d.FWindow &&
           E->xproperty.atom == d.FAtoms[NetFrameExtents];
  };
  XEvent e;
  while (!XCheckIfEvent(FDisplay, &e, isExtentsNotify, reinterpret_cast<XPointer>(this))) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd connection{ConnectionNumber(FDisplay), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
  }
  return true;
}

std::optional<TX11Display::TExtents> TX11Display::ReadFrameExtents() {
  const std::vector<unsigned long> values =
      ReadLongs(FDisplay, FWindow, FAtoms[NetFrameExtents], XA_CARDINAL, 4);
  if (values.size() != 4) return {};
  return TExtents{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                  static_cast<int32_t>(values[2]), static_cast<int32_t>(values[3])};
}

}  // namespace korvenel
