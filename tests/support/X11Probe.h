#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Display.h"

struct _XDisplay;  // Xlib's connection, kept opaque here

namespace korvenel {

// A second client of the X server, for tests of the X11 display. It reads what a window
// manager or xprop would see of a window, over a connection of its own, and sends the window
// events as the server or a window manager would. Its interface keeps Xlib out of the tests.
class TX11Probe {
 public:
  using TWindowId = uint64_t;

  struct TText {
    std::string Type;   // the property's type, such as "STRING" or "UTF8_STRING"
    std::string Bytes;  // its contents, NULs included
  };
  struct TSizeHints {
    bool MinSizeSet = false;
    bool MaxSizeSet = false;
    bool UserPositionSet = false;
    bool GravityIsNorthWest = false;
    std::string Gravity;  // the window gravity's name ("NorthWest", "Center"), "" when not set
    TSize MinSize;
    TSize MaxSize;
  };

  // Connects to the display that DISPLAY names; nullptr when that fails.
  static std::unique_ptr<TX11Probe> Open();
  ~TX11Probe();

  TWindowId Root();
  TSize ScreenSize();

  // Properties; empty when the window has no such property.
  TText Text(TWindowId Window, const std::string& Property);
  // A format-32 property as the 32-bit numbers it holds.
  std::vector<uint32_t> Numbers(TWindowId Window, const std::string& Property);
  std::vector<std::string> AtomNames(TWindowId Window, const std::string& Property);
  TSizeHints SizeHints(TWindowId Window);
  void SetText(TWindowId Window, const std::string& Property, const std::string& Latin1);
  // A CARDINAL or an ATOM property, as window managers publish them on the root window.
  void SetNumbers(TWindowId Window, const std::string& Property,
                  const std::vector<uint32_t>& Values);
  void SetAtoms(TWindowId Window, const std::string& Property,
                const std::vector<std::string>& Names);

  // The desktop as a window manager and the user's settings make it: RandR monitors (the first
  // takes the screen's output, so that no monitor of the whole screen is listed beside them)
  // and the pointer's position.
  void SetMonitors(const std::vector<TMonitor>& Monitors);
  void MovePointer(TPoint At);

  // The client area in root coordinates, and its pixels as 0x00RRGGBB, row by row.
  TRect ClientOnScreen(TWindowId Window);
  std::vector<TPixel> Pixels(TWindowId Window, const TRect& Area);

  // Events as the server would send them. Key names are X key symbol names ("space").
  void SendKey(TWindowId Window, const std::string& KeyName, bool Press);
  void SendButton(TWindowId Window, unsigned Button, bool Press, TPoint At);
  void SendMotion(TWindowId Window, TPoint At);
  // Moves the real pointer to a point of the window, as the mouse would: the server makes the
  // motion events. Returns once the request is sent, not handled; Sync waits for that.
  void MovePointer(TWindowId Window, TPoint At);
  void SendExpose(TWindowId Window, const TRect& Area, int Count);
  // A FocusIn or FocusOut; ByGrab sends it as a keyboard grab's (NotifyGrab, NotifyUngrab).
  void SendFocus(TWindowId Window, bool In, bool ByGrab);
  void SetFocus(TWindowId Window);

  // Messages as a window manager would send them, and requests to the window manager.
  void SendDeleteWindow(TWindowId Window);
  void SendPing(TWindowId Window, long Stamp);
  // Waits at most Milliseconds for the answer to the ping with Stamp.
  bool AwaitPong(long Stamp, int Milliseconds);
  void AskWindowManagerToClose(TWindowId Window);
  // Waits at most Milliseconds until the window manager answers _NET_REQUEST_FRAME_EXTENTS for
  // a window of the probe's own, and returns whether it has.
  bool AwaitWindowManagerAnswers(int Milliseconds);

  // An override-redirect window over Area of the screen, mapped: as a menu or a tooltip, it is
  // left alone by the window manager, and what it covers is exposed when it moves away or goes.
  TWindowId Cover(const TRect& Area);
  void MoveWindow(TWindowId Window, TPoint To);
  // Destroys a window, its own cover or one of another client, as xdotool's windowclose or a
  // faulty window manager does, and returns once the server has.
  void DestroyWindow(TWindowId Window);

  // Makes a request fail with BadWindow, to see how the process reports protocol errors.
  void ProvokeBadWindow();
  // Returns once the server has handled everything sent on this connection.
  void Sync();

 private:
  explicit TX11Probe(_XDisplay* Connection) : FDisplay(Connection) {}

  _XDisplay* FDisplay;
};

// The X id of the window of a display that OpenX11Display opened; 0 when it has none.
TX11Probe::TWindowId X11WindowOf(TDisplay& Display);

}  // namespace korvenel
