#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/x11/X11Display.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Creating and destroying
// ---------------------------------------------------------------------------------------------

namespace {

constexpr long WindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                              PropertyChangeMask;

}  // namespace

void TX11Display::CreateWindow(const TWindowParams& Params) {
  DestroyWindow();
  const Window Root = RootWindow(FDisplay, FVisual.screen);
  FClientSize = {std::max(1, Params.ClientWidth), std::max(1, Params.ClientHeight)};
  // The visual need not be the screen's default, so the window gets a colour map of its own.
  FColormap = XCreateColormap(FDisplay, Root, FVisual.visual, AllocNone);
  XSetWindowAttributes Attributes{};
  Attributes.background_pixel = Params.Background & 0xFFFFFF;  // this visual's pixels are RGB
  Attributes.border_pixel = 0;
  Attributes.colormap = FColormap;
  Attributes.event_mask = WindowEvents;
  FWindow = XCreateWindow(FDisplay, Root, 0, 0, FClientSize.Width, FClientSize.Height, 0,
                          FVisual.depth, InputOutput, FVisual.visual,
                          CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &Attributes);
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
  XDestroyWindow(FDisplay, FWindow);
  XFreeColormap(FDisplay, FColormap);
  XFlush(FDisplay);
  FWindow = 0;
  FGC = nullptr;
  FColormap = 0;
}

// ---------------------------------------------------------------------------------------------
// Properties for the window manager
// ---------------------------------------------------------------------------------------------

namespace {

// WM_NAME and WM_ICON_NAME hold Latin-1 text. U+0080 to U+00FF are exactly the two-byte UTF-8
// sequences that start with C2 or C3; every other character beyond ASCII becomes '?'. The
// full text goes into _NET_WM_NAME and _NET_WM_ICON_NAME, which window managers prefer.
std::string Latin1FromUtf8(const std::string& Utf8) {
  std::string Latin1;
  for (size_t I = 0; I < Utf8.size();) {
    const unsigned char Lead = Utf8[I];
    const size_t Length = Lead < 0xC0 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
    if (Lead < 0x80)
      Latin1 += static_cast<char>(Lead);
    else if ((Lead == 0xC2 || Lead == 0xC3) && I + 1 < Utf8.size())
      Latin1 += static_cast<char>(((Lead & 0x03) << 6) | (Utf8[I + 1] & 0x3F));
    else
      Latin1 += '?';
    I += Length;
  }
  return Latin1;
}

XTextProperty Latin1Property(std::string& Latin1) {
  return {reinterpret_cast<unsigned char*>(Latin1.data()), XA_STRING, 8, Latin1.size()};
}

}  // namespace

// The ICCCM set in one request: names, class, size and input hints, and the client machine
// that lets a window manager tell whether the process id below is on its own host.
void TX11Display::SetWmProperties(const TWindowParams& Params) {
  std::string Name = Latin1FromUtf8(Params.Caption);
  std::string IconName = Latin1FromUtf8(Params.AppTitle);
  XTextProperty NameProperty = Latin1Property(Name);
  XTextProperty IconNameProperty = Latin1Property(IconName);
  XSizeHints Size = FixedSizeHints();
  XWMHints Wm{};
  Wm.flags = InputHint | StateHint;
  Wm.input = True;
  Wm.initial_state = NormalState;
  std::string ClassName = Params.AppTitle;
  XClassHint Class{ClassName.data(), ClassName.data()};
  XSetWMProperties(FDisplay, FWindow, &NameProperty, &IconNameProperty, nullptr, 0, &Size, &Wm,
                   &Class);
  // With WM_DELETE_WINDOW the window manager asks instead of killing the connection; with
  // _NET_WM_PING it can tell a busy program from a hung one.
  Atom Protocols[] = {FAtoms[WmDeleteWindow], FAtoms[NetWmPing]};
  XSetWMProtocols(FDisplay, FWindow, Protocols, 2);
  const long Pid = getpid();
  XChangeProperty(FDisplay, FWindow, FAtoms[NetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Pid), 1);
}

void TX11Display::SetTextProperty(Atom Property, const std::string& Utf8) {
  XChangeProperty(FDisplay, FWindow, Property, FAtoms[Utf8String], 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Utf8.data()),
                  static_cast<int>(Utf8.size()));
}

// A minimum size equal to the maximum is how a window says it cannot be resized; window
// managers then also drop maximising.
XSizeHints TX11Display::FixedSizeHints() const {
  XSizeHints Hints{};
  Hints.flags = PMinSize | PMaxSize;
  Hints.min_width = Hints.max_width = FClientSize.Width;
  Hints.min_height = Hints.max_height = FClientSize.Height;
  return Hints;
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
  const long Hints[5] = {MwmHintsFunctions | MwmHintsDecorations, MwmFuncMove | MwmFuncClose,
                         MwmDecorBorder | MwmDecorTitle | MwmDecorMenu, 0, 0};
  XChangeProperty(FDisplay, FWindow, FAtoms[MotifWmHints], FAtoms[MotifWmHints], 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(Hints), 5);
}

// _NET_WM_ICON is width, height, then the ARGB pixels row by row. Xlib passes format-32 data
// as longs, whatever their width.
void TX11Display::SetIcon(const TIconImage& Icon) {
  const size_t Count = static_cast<size_t>(std::max(0, Icon.Width)) * std::max(0, Icon.Height);
  if (Count == 0 || Icon.Pixels.size() < Count) return;
  std::vector<long> Data{Icon.Width, Icon.Height};
  Data.insert(Data.end(), Icon.Pixels.begin(), Icon.Pixels.begin() + Count);
  XChangeProperty(FDisplay, FWindow, FAtoms[NetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Data.data()),
                  static_cast<int>(Data.size()));
}

// ---------------------------------------------------------------------------------------------
// Showing, centred
// ---------------------------------------------------------------------------------------------

// With NorthWestGravity the window manager puts the outer top-left corner of its frame where
// the window itself was asked to be, so the position given is the frame's. USPosition makes
// window managers (openbox among them) take it instead of placing the window themselves.
void TX11Display::ShowWindow() {
  if (!FWindow) return;
  const TExtents Frame = FrameExtentsBeforeMap();
  const TSize Outer{FClientSize.Width + Frame.Left + Frame.Right,
                    FClientSize.Height + Frame.Top + Frame.Bottom};
  const TPoint Origin = CenteredOrigin(ScreenSize(), Outer);
  SetPositionHints(Origin);
  XMoveWindow(FDisplay, FWindow, Origin.X, Origin.Y);
  XMapRaised(FDisplay, FWindow);
  XFlush(FDisplay);
}

void TX11Display::SetPositionHints(TPoint Origin) {
  XSizeHints Hints = FixedSizeHints();
  Hints.flags |= USPosition | PPosition | PWinGravity;
  Hints.x = Origin.X;
  Hints.y = Origin.Y;
  Hints.win_gravity = NorthWestGravity;
  XSetWMNormalHints(FDisplay, FWindow, &Hints);
}

namespace {

// A format-32 property, whose items Xlib hands over as longs; empty when it is missing or of
// another type.
std::vector<unsigned long> ReadLongs(Display* Connection, Window Owner, Atom Property, Atom Type,
                                     long Most) {
  Atom ActualType = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  XGetWindowProperty(Connection, Owner, Property, 0, Most, False, Type, &ActualType, &Format,
                     &Count, &After, &Data);
  std::vector<unsigned long> Values;
  if (Data && Format == 32 && ActualType == Type) {
    const unsigned long* Items = reinterpret_cast<const unsigned long*>(Data);
    Values.assign(Items, Items + Count);
  }
  if (Data) XFree(Data);
  return Values;
}

}  // namespace

// A window manager frames a window only when it maps it. One that supports
// _NET_REQUEST_FRAME_EXTENTS says beforehand how wide the frame will be. Without a window
// manager, or with one that cannot say, the window is centred as though it had no frame.
TX11Display::TExtents TX11Display::FrameExtentsBeforeMap() {
  if (!WindowManagerSupports(FAtoms[NetRequestFrameExtents])) return {};
  XEvent Request{};
  Request.xclient.type = ClientMessage;
  Request.xclient.window = FWindow;
  Request.xclient.message_type = FAtoms[NetRequestFrameExtents];
  Request.xclient.format = 32;
  XSendEvent(FDisplay, RootWindow(FDisplay, FVisual.screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &Request);
  if (!AwaitFrameExtents()) return {};
  return ReadFrameExtents();
}

bool TX11Display::WindowManagerSupports(Atom Feature) {
  const std::vector<unsigned long> Supported = ReadLongs(
      FDisplay, RootWindow(FDisplay, FVisual.screen), FAtoms[NetSupported], XA_ATOM, 4096);
  return std::find(Supported.begin(), Supported.end(), Feature) != Supported.end();
}

// Waits for the window manager to set _NET_FRAME_EXTENTS. It answers at once; the bound only
// keeps a broken window manager from holding up the start. Other events stay queued.
bool TX11Display::AwaitFrameExtents() {
  using namespace std::chrono;
  const auto Deadline = steady_clock::now() + seconds(1);
  auto IsExtentsNotify = [](Display*, XEvent* E, XPointer Self) -> Bool {
    const TX11Display& D = *reinterpret_cast<const TX11Display*>(Self);
    return E->type == PropertyNotify && E->xproperty.window == D.FWindow &&
           E->xproperty.atom == D.FAtoms[NetFrameExtents];
  };
  XEvent E;
  while (!XCheckIfEvent(FDisplay, &E, IsExtentsNotify, reinterpret_cast<XPointer>(this))) {
    const auto Left = duration_cast<milliseconds>(Deadline - steady_clock::now()).count();
    if (Left <= 0) return false;
    pollfd Connection{ConnectionNumber(FDisplay), POLLIN, 0};
    poll(&Connection, 1, static_cast<int>(Left));
  }
  return true;
}

TX11Display::TExtents TX11Display::ReadFrameExtents() {
  const std::vector<unsigned long> Values =
      ReadLongs(FDisplay, FWindow, FAtoms[NetFrameExtents], XA_CARDINAL, 4);
  if (Values.size() != 4) return {};
  return {static_cast<int32_t>(Values[0]), static_cast<int32_t>(Values[1]),
          static_cast<int32_t>(Values[2]), static_cast<int32_t>(Values[3])};
}

}  // namespace korvenel
