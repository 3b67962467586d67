#include "platform/x11/X11Display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/core/UserMessages.h"
#include "platform/freetype/FreeTypeFonts.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Resources.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------

namespace {

// The displays of the process, for the error handler, which Xlib gives only the connection.
// Used on the main thread only, as Xlib is.
std::vector<TX11Display*>& OpenDisplays() {
  static std::vector<TX11Display*> displays;
  return displays;
}

}  // namespace

// A failed request on a window that another client has destroyed is that window's loss, which
// the display reports as an event. Any other is a fault in this program, not in the user's
// session: it is reported and the program goes on, where Xlib's default handler would end it.
int TX11Display::OnProtocolError(Display* Connection, XErrorEvent* E) {
  for (TX11Display* display : OpenDisplays())
    if (display->FDisplay == Connection && display->TakeWindowError(*E)) return 0;
  char text[160];
  XGetErrorText(Connection, E->error_code, text, sizeof text);
  char line[400];
  std::snprintf(line, sizeof line, "X error on display %s: %s (request %d.%d, resource 0x%lx)",
                DisplayString(Connection), text, E->request_code, E->minor_code, E->resourceid);
  WriteUserMessage(line);
  return 0;
}

// Another client (a tool such as xdotool, a faulty window manager) may destroy the window at
// any moment; what this display asked of it until it read the DestroyNotify then fails, one
// error for every row presented meanwhile. Only the window's own id failing as no window or
// drawable at all counts: while the window exists no request on it fails that way.
bool TX11Display::TakeWindowError(const XErrorEvent& E) {
  if (!FWindow || E.resourceid != FWindow) return false;
  if (E.error_code != BadWindow && E.error_code != BadDrawable) return false;
  FWindowLost = true;
  return true;
}

namespace {

// Xlib calls this when the server has gone, with the connection's lock held, and ends the
// process if it returns. exit() would run static destructors and atexit handlers while worker
// threads still run: a destructor that calls Xlib would wait for that lock for ever, and one
// that frees what a worker uses would crash it. _exit() ends every thread at once and leaves
// the rest to the kernel; the line is out before it.
[[noreturn]] int OnConnectionLost(Display* Connection) {
  char line[300];
  std::snprintf(line, sizeof line, "lost the connection to display %s", DisplayString(Connection));
  ShowFatalError(line);
  _exit(1);
}

void InstallErrorHandlers(XErrorHandler OnProtocolError) {
  XSetErrorHandler(OnProtocolError);
  XSetIOErrorHandler(OnConnectionLost);
  // Xlib notices a closed connection when it reads, but a write can come first if the server
  // ends just before it. That write must fail with EPIPE, which Xlib turns into the handler
  // above, instead of killing the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
}

std::string DisplayNameForMessage() {
  const std::string name = XDisplayName(nullptr);
  return name.empty() ? std::string("(DISPLAY is not set)") : "\"" + name + "\"";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------------------------

namespace {

int BitsPerPixel(Display* Connection, int Depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(Connection, &count);
  int bits = 0;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == Depth) bits = formats[i].bits_per_pixel;
  if (formats) XFree(formats);
  return bits;
}

// A surface pixel is 0x00RRGGBB in a 32-bit word. A visual whose pixels are exactly that takes
// the surface's rows unchanged, so it is the only kind this display accepts.
bool FindVisual(Display* Connection, XVisualInfo& Visual) {
  XVisualInfo wanted{};
  wanted.screen = DefaultScreen(Connection);
  wanted.depth = 24;
  wanted.c_class = TrueColor;
  wanted.red_mask = 0xFF0000;
  wanted.green_mask = 0x00FF00;
  wanted.blue_mask = 0x0000FF;
  const long mask = VisualScreenMask | VisualDepthMask | VisualClassMask | VisualRedMaskMask |
                    VisualGreenMaskMask | VisualBlueMaskMask;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(Connection, mask, &wanted, &count);
  if (found) Visual = found[0];
  if (found) XFree(found);
  return count > 0 && BitsPerPixel(Connection, 24) == 32;
}

}  // namespace

std::unique_ptr<TX11Display> TX11Display::Open(std::string& Error) {
  Display* connection = XOpenDisplay(nullptr);
  if (!connection) {
    Error = "cannot open display " + DisplayNameForMessage();
    return nullptr;
  }
  XVisualInfo visual;
  if (!FindVisual(connection, visual)) {
    Error =
        "display " + DisplayNameForMessage() + " has no 24-bit TrueColor visual with 32-bit pixels";
    XCloseDisplay(connection);
    return nullptr;
  }
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    Error = std::string("cannot create a pipe: ") + std::strerror(errno);
    XCloseDisplay(connection);
    return nullptr;
  }
  InstallErrorHandlers(OnProtocolError);
  return std::unique_ptr<TX11Display>(new TX11Display(connection, visual, wake[0], wake[1]));
}

TX11Display::TX11Display(Display* Connection, const XVisualInfo& Visual, int WakeRead,
                         int WakeWrite)
    : FDisplay(Connection), FVisual(Visual), FWakeRead(WakeRead), FWakeWrite(WakeWrite) {
  // In the order of TAtomName.
  static const char* const atomNames[] = {"WM_PROTOCOLS",
                                          "WM_DELETE_WINDOW",
                                          "_NET_WM_PING",
                                          "_NET_WM_NAME",
                                          "_NET_WM_ICON_NAME",
                                          "_NET_WM_ICON",
                                          "_NET_WM_PID",
                                          "UTF8_STRING",
                                          "_MOTIF_WM_HINTS",
                                          "_NET_FRAME_EXTENTS",
                                          "_NET_REQUEST_FRAME_EXTENTS",
                                          "_NET_SUPPORTED",
                                          "_NET_WORKAREA",
                                          "_NET_CURRENT_DESKTOP",
                                          "AT_SPI_BUS"};
  static_assert(std::size(atomNames) == AtomCount);
  XInternAtoms(FDisplay, const_cast<char**>(atomNames), AtomCount, False, FAtoms.data());
  // Holding a key down then repeats only its KeyPress, as on other systems, instead of sending
  // release and press pairs that would look like separate presses.
  XkbSetDetectableAutoRepeat(FDisplay, True, nullptr);
  OpenDisplays().push_back(this);
}

TX11Display::~TX11Display() {
  FAccessibility.reset();
  DestroyWindow();
  std::erase(OpenDisplays(), this);
  XCloseDisplay(FDisplay);
  close(FWakeRead);
  close(FWakeWrite);
}

std::unique_ptr<TDisplay> OpenX11Display(std::string& Error) {
  return TX11Display::Open(Error);
}

// open takes the lowest free number, which is the one being filled since those below it are
// open by then; dup2 moves it there should it not be. Where /dev/null cannot be opened the
// descriptor stays closed, as it was.
void OpenClosedStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0 || opened == stream) continue;
    dup2(opened, stream);
    close(opened);
  }
}

// ---------------------------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------------------------

TSize TX11Display::ScreenSize() {
  const int screen = DefaultScreen(FDisplay);
  return {DisplayWidth(FDisplay, screen), DisplayHeight(FDisplay, screen)};
}

// Desktops set their text density in the X resource Xft.dpi; without it X programs use 96.
int32_t TX11Display::PixelsPerInch() {
  return DpiFromResources(XResourceManagerString(FDisplay)).value_or(96);
}

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------

TFontEngine& TX11Display::Fonts() {
  if (!FFonts) FFonts = MakeFreeTypeFonts();
  return *FFonts;
}

// ---------------------------------------------------------------------------------------------
// Accessibility
// ---------------------------------------------------------------------------------------------

// The bus launcher sets and deletes the root window's AT_SPI_BUS as the bus starts and ends,
// which the root's property notices tell; a client's own AT_SPI_BUS_ADDRESS comes first.
void TX11Display::SetAccessibleModel(TAccessibleModel* Model) {
  FAccessibleModel = Model;
  FAccessibility.reset();
  if (!Model) return;
  XSelectInput(FDisplay, RootWindow(FDisplay, FVisual.screen), PropertyChangeMask);
  ConnectAccessibility();
}

void TX11Display::ConnectAccessibility() {
  FAccessibility.reset();
  std::string address;
  if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given && *given) {
    address = given;
  } else {
    Atom type = NoResource;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(FDisplay, RootWindow(FDisplay, FVisual.screen), FAtoms[AtSpiBus], 0,
                           4096, False, XA_STRING, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      if (type == XA_STRING && format == 8) address.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
  }
  if (!address.empty()) FAccessibility = TAtspiBridge::Connect(address, *FAccessibleModel, *this);
}

void TX11Display::AccessibleChanged(int32_t Index, TAccessibleChange Change) {
  if (FAccessibility) FAccessibility->Changed(Index, Change);
}

TPoint TX11Display::ClientOrigin() {
  if (!FWindow || FWindowLost) return {0, 0};
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(FDisplay, FWindow, RootWindow(FDisplay, FVisual.screen), 0, 0, &x, &y,
                        &child);
  return {x, y};
}

void TX11Display::QueueRequest(TDisplayEvent Request) {
  FEvents.Post(Request);
}

}  // namespace korvenel
