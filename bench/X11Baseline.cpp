/*
 * Measures bare Xlib drawing through one window whose state holds the connection, the pixels and
 * an XImage that points into them. Opening fills the pixels, maps the window and waits until it is
 * exposed, so that later puts have something visible to draw on. Each put copies rectangles from
 * the image to the same place in the window and then waits for the server, and a full repaint is a
 * fill followed by one put.
 */
#include "bench/X11Baseline.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvenel::bench {

struct TBareWindow::TState {
  Display* Connection = nullptr;
  Window Handle = 0;
  GC Context = nullptr;
  TSize Size;
  std::vector<uint32_t> Pixels;
  XImage* Image = nullptr;
};

namespace {

// XWindowEvent flushes the output buffer before it blocks, so the map request queued just before
// does reach the server.
void AwaitExpose(Display* Connection, Window Handle) {
  XEvent event;
  do
    XWindowEvent(Connection, Handle, ExposureMask, &event);
  while (event.type != Expose);
}

}  // namespace

std::unique_ptr<TBareWindow> TBareWindow::Open(TSize Size, bool Managed) {
  auto state = std::make_unique<TState>();
  state->Connection = XOpenDisplay(nullptr);
  if (!state->Connection) return nullptr;
  Display* connection = state->Connection;
  const int screen = DefaultScreen(connection);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = Managed ? False : True;
  attributes.event_mask = ExposureMask;
  attributes.background_pixel = 0xF0F0F0;
  state->Handle = XCreateWindow(connection, RootWindow(connection, screen), 0, 0, Size.Width,
                                Size.Height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
  state->Context = XCreateGC(connection, state->Handle, 0, nullptr);
  state->Size = Size;
  // A pattern of stripes, so that the server has real pixels to copy.
  state->Pixels.resize(static_cast<size_t>(Size.Width) * Size.Height);
  // i / Size.Width is the row: at width 200, pixel 250 lies in row 1, and odd rows get 0xFF0000.
  for (size_t i = 0; i < state->Pixels.size(); ++i)
    state->Pixels[i] = (i / Size.Width) % 2 ? 0xFF0000 : 0xF0F0F0;
  // The image borrows the vector's storage, so Pixels must not be resized from here on; std::fill
  // in FillAndPutAll writes in place and keeps the pointer valid.
  state->Image = XCreateImage(connection, DefaultVisual(connection, screen), 24, ZPixmap, 0,
                              reinterpret_cast<char*>(state->Pixels.data()), Size.Width,
                              Size.Height, 32, Size.Width * 4);
  XMapRaised(connection, state->Handle);
  AwaitExpose(connection, state->Handle);
  return std::unique_ptr<TBareWindow>(new TBareWindow(std::move(state)));
}

TBareWindow::TBareWindow(std::unique_ptr<TState> State) : FState(std::move(State)) {}

// The connection is closed last, since freeing the context and the window still sends requests
// over it.
TBareWindow::~TBareWindow() {
  // The pixels belong to the vector, not to the image.
  FState->Image->data = nullptr;
  XDestroyImage(FState->Image);
  XFreeGC(FState->Connection, FState->Context);
  XDestroyWindow(FState->Connection, FState->Handle);
  XCloseDisplay(FState->Connection);
}

void TBareWindow::Put(std::span<const TRect> Areas) {
  for (const TRect& area : Areas)
    XPutImage(FState->Connection, FState->Handle, FState->Context, FState->Image, area.Left,
              area.Top, area.Left, area.Top, area.Width(), area.Height());
  XSync(FState->Connection, False);
}

void TBareWindow::FillAndPutAll(uint32_t Color) {
  std::fill(FState->Pixels.begin(), FState->Pixels.end(), Color);
  const TRect all{0, 0, FState->Size.Width, FState->Size.Height};
  Put({&all, 1});
}

}  // namespace korvenel::bench
