#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/Display.h"
#include "platform/forms/EventQueue.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Headers.h"

namespace korvenel {

// The display on an X server, through Xlib: one connection, one top-level window with a 24-bit
// TrueColor visual, drawn by copying rectangles of the window's surface with XPutImage. The
// loop waits in one poll() on the connection and on a pipe that Wake writes to, so that other
// threads can wake it without touching Xlib. Xlib's queue is the source of the display's event
// queue, which takes its events one at a time, in the order the server sent them.
//
// Its window is accessible through AT-SPI (X11Accessibility.h) while an accessibility bus
// exists: the one that AT_SPI_BUS_ADDRESS names, or the one whose address the bus launcher
// puts on the root window (AT_SPI_BUS), which is followed as it comes and goes. Without one
// nothing is connected and the loop polls what it always did.
class TX11Display final : public TDisplay, private TAtspiHost, private TEventSource {
 public:
  // Opens the display that DISPLAY names. On failure returns nullptr and sets Error to the
  // line to print, which names the display tried.
  static std::unique_ptr<TX11Display> Open(std::string& Error);
  ~TX11Display() override;

  TSize ScreenSize() override;
  int32_t PixelsPerInch() override;
  // FreeType's, made on first use.
  TFontEngine& Fonts() override;

  void CreateWindow(const TWindowParams& Params) override;
  void ShowWindow() override;
  void DestroyWindow() override;

  TDisplayEvent WaitEvent() override;
  std::optional<TDisplayEvent> PollEvent() override;
  void Wake() override;

  void PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) override;

  void SetAccessibleModel(TAccessibleModel* Model) override;
  void AccessibleChanged(int32_t Index, TAccessibleChange Change) override;

  // The X id of the window, for tools that look at it from another connection.
  Window WindowId() const { return FWindow; }

 private:
  // Xlib's handler of failed requests, for every display of the process (X11Display.cpp).
  static int OnProtocolError(Display* Connection, XErrorEvent* E);
  bool TakeWindowError(const XErrorEvent& E);
  // The atoms this display uses, interned by the constructor in one round trip.
  enum TAtomName {
    WmProtocols,
    WmDeleteWindow,
    NetWmPing,
    NetWmName,
    NetWmIconName,
    NetWmIcon,
    NetWmPid,
    Utf8String,
    MotifWmHints,
    NetFrameExtents,
    NetRequestFrameExtents,
    NetSupported,
    NetWorkarea,
    NetCurrentDesktop,
    AtSpiBus,
    AtomCount
  };
  struct TExtents {
    int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
  };
  // How long showing the window waits for the window manager to say how wide its frame is:
  // those that answer take a millisecond or two; one that never answers holds up the start
  // this long.
  static constexpr std::chrono::milliseconds FrameExtentsWait{50};

  TX11Display(Display* Connection, const XVisualInfo& Visual, int WakeRead, int WakeWrite);

  // The window (X11Window.cpp).
  void SetWmProperties(const TWindowParams& Params);
  void SetTextProperty(Atom Property, const std::string& Utf8);
  void SetMotifHints();
  void SetIcon(const TIconImage& Icon);
  void SetPositionHints(TPoint Origin, int Gravity);
  XSizeHints FixedSizeHints() const;
  // Placing it; Supported is the window manager's _NET_SUPPORTED.
  TMonitorArea PlacementArea(const std::vector<unsigned long>& Supported);
  std::vector<TMonitor> Monitors();
  TPoint PointerPosition();
  std::optional<TRect> WorkArea(const std::vector<unsigned long>& Supported);
  std::optional<TExtents> FrameExtentsBeforeMap(const std::vector<unsigned long>& Supported);
  bool AwaitFrameExtents();
  std::optional<TExtents> ReadFrameExtents();

  // The loop (X11Events.cpp).
  // What a wait found: X input, a wake, a failed poll, or something else handled meanwhile
  // (the accessibility bus's messages).
  enum class TReady { Input, Wake, Failed, Other };
  TReady WaitForInput();
  bool TakeSystemMessage(TEventQueue& Queue) override;
  bool SystemMotionNext() override;
  bool Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals, uint32_t Seen) override;
  void WakeTaken() override;
  std::optional<TDisplayEvent> Translate(XEvent& E);
  std::optional<TDisplayEvent> OnExpose(const XExposeEvent& E);
  std::optional<TDisplayEvent> OnButton(const XButtonEvent& E);
  std::optional<TDisplayEvent> OnKey(XKeyEvent& E);
  std::optional<TDisplayEvent> OnFocus(const XFocusChangeEvent& E);
  std::optional<TDisplayEvent> OnClientMessage(const XClientMessageEvent& E);
  std::optional<TDisplayEvent> OnDestroy(const XDestroyWindowEvent& E);
  TDisplayEvent WindowLost();
  void AnswerPing(const XClientMessageEvent& E);

  // Accessibility (X11Accessibility.cpp's bridge, driven from X11Events.cpp).
  void ConnectAccessibility();
  TReady WaitWithAccessibility();
  TPoint ClientOrigin() override;
  const std::string& ApplicationName() const override { return FAppTitle; }
  void QueueRequest(TDisplayEvent Request) override;

  Display* FDisplay;
  XVisualInfo FVisual;
  std::array<Atom, AtomCount> FAtoms{};
  Window FWindow = 0;
  Colormap FColormap = 0;
  GC FGC = nullptr;
  TSize FClientSize;
  // Set once another client has destroyed the window: nothing is drawn on it any more, and
  // WaitEvent reports the loss.
  bool FWindowLost = false;

  int FWakeRead;
  int FWakeWrite;
  // Set while a byte is in the pipe (or about to be), so that Wake writes at most one.
  std::atomic<bool> FWakePending{false};

  // The area of a run of Expose events not yet reported.
  TRegion FExposed;
  bool FFocused = false;

  std::unique_ptr<TFontEngine> FFonts;

  std::string FAppTitle;
  TAccessibleModel* FAccessibleModel = nullptr;
  std::unique_ptr<TAtspiBridge> FAccessibility;
  // The events taken from Xlib's queue, and the actions and focus asked for through the
  // bridge, for the loop.
  TEventQueue FEvents{*this};
  std::vector<pollfd> FPollFds;
};

}  // namespace korvenel
