#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/Accessible.h"
#include "platform/forms/Placement.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Region.h"
#include "platform/graphics/Surface.h"
#include "platform/graphics/Types.h"

namespace korvenel {

// The interface every display backend implements: x11/, win32/, web/ and headless/. It is all the
// class layer needs of an operating system's windowing services; no OS header is seen above
// it. One window per display. Every operation but Wake is called on the main thread only.

enum class TKey { None, Space, Enter, Tab, Escape, Other };

struct TDisplayEvent {
  enum class TKind {
    None,
    Wake,         // Wake was called: requests from other threads may be waiting
    Expose,       // Areas of the window must be painted again
    MouseDown,    // left button pressed at (X, Y), client coordinates
    MouseUp,      // left button released at (X, Y)
    MouseMove,    // pointer moved to (X, Y)
    KeyDown,      // Key pressed while the window has the keyboard
    KeyUp,        // Key released
    FocusIn,      // the window became the active window
    FocusOut,     // the window stopped being the active window
    Close,        // the user asked to close the window (close box, Alt+F4, menu's Close)
    Lost,         // the connection to the display or the window is gone; Message says why,
                  // without the program's name, which the application puts before it
    Action,       // assistive technology asked for the action of accessible node Target
    FocusRequest  // assistive technology asked to move the keyboard focus to node Target
  };
  TKind Kind = TKind::None;
  // Expose: what to paint, as the system gave it.
  TRegion Areas;
  int32_t X = 0;
  int32_t Y = 0;
  TKey Key = TKey::None;
  int32_t Target = 0;
  std::string Message;

  // The one way to make an event, for the backends and the tests alike. Of: an event that
  // carries nothing but its kind (Wake, focus, Close). Pointer: a press, release or move at
  // (X, Y). KeyEvent: a press or release of Key. ExposeEvent: a request to paint Areas again.
  // LostEvent: the display is gone, for Why. ActionEvent: node Target's action is asked for.
  // FocusRequestEvent: the keyboard focus is asked for node Target.
  static TDisplayEvent Of(TKind Kind) {
    TDisplayEvent event;
    event.Kind = Kind;
    return event;
  }
  static TDisplayEvent Pointer(TKind Kind, int32_t X, int32_t Y) {
    TDisplayEvent event = Of(Kind);
    event.X = X;
    event.Y = Y;
    return event;
  }
  static TDisplayEvent KeyEvent(TKind Kind, TKey Key) {
    TDisplayEvent event = Of(Kind);
    event.Key = Key;
    return event;
  }
  static TDisplayEvent ExposeEvent(TRegion Areas) {
    TDisplayEvent event = Of(TKind::Expose);
    event.Areas = std::move(Areas);
    return event;
  }
  static TDisplayEvent ExposeEvent(const TRect& Area) { return ExposeEvent(TRegion(Area)); }
  static TDisplayEvent ActionEvent(int32_t Target) {
    TDisplayEvent event = Of(TKind::Action);
    event.Target = Target;
    return event;
  }
  static TDisplayEvent FocusRequestEvent(int32_t Target) {
    TDisplayEvent event = Of(TKind::FocusRequest);
    event.Target = Target;
    return event;
  }
  static TDisplayEvent LostEvent(std::string Why) {
    TDisplayEvent event = Of(TKind::Lost);
    event.Message = std::move(Why);
    return event;
  }
};

struct TWindowParams {
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  std::string Caption;   // the window's title bar
  std::string AppTitle;  // the application's name (task bar, window class)
  const TIconImage* Icon = nullptr;
  TPixel Background = 0;  // what the window shows before its first paint
};

// What a display calls into while the system runs a message loop of its own (Win32 does while
// a window is moved or its system menu is open), where the program's loop takes no events.
// Each returns false when it cannot act now because the program is inside one of its own
// handlers; the display then queues the Wake or the event for the program's loop instead.
class TDisplayClient {
 public:
  virtual ~TDisplayClient() = default;
  // Serves the requests of other threads that are waiting, as the loop does after an event.
  virtual bool ServeFromSystemLoop() = 0;
  // Handles Event at once and presents what it drew.
  virtual bool HandleFromSystemLoop(const TDisplayEvent& Event) = 0;
};

class TDisplay {
 public:
  virtual ~TDisplay() = default;

  // The application, for displays whose system runs loops of its own; null detaches it.
  virtual void SetClient(TDisplayClient* Client) { (void)Client; }

  virtual TSize ScreenSize() = 0;
  virtual int32_t PixelsPerInch() = 0;
  // The engine that draws the text of this display's windows, as the system would.
  virtual TFontEngine& Fonts() = 0;
  // Fills the table from the system's colour scheme; a display without one leaves it.
  virtual void LoadSystemColors(TSystemColors& Colors) { (void)Colors; }

  // Creates the one window, hidden: fixed size, a caption with Move and Close only.
  virtual void CreateWindow(const TWindowParams& Params) = 0;
  // Shows it, centred on the primary monitor (the pointer's when none is primary), task bar
  // and other bars included: the whole window, frame included, at ((monitor width - width) div
  // 2, (monitor height - height) div 2) from the monitor's top-left corner. Its top-left corner
  // is never left of or above the part of the monitor that the bars leave free, so that a
  // window larger than the monitor starts at that part's left or top edge and its title bar
  // stays where it can be seen (WindowOrigin in Placement.h).
  virtual void ShowWindow() = 0;
  virtual void DestroyWindow() = 0;

  // Blocks until the next event, and begins a turn of the loop with it. Events queued come
  // first; Wake is returned when Wake was called since the last Wake event was returned and no
  // other event is queued. Never returns None. Pointer motion queued in a row is one MouseMove,
  // at its last position. Every display hands its events out through a TEventQueue
  // (EventQueue.h), which holds these rules.
  virtual TDisplayEvent WaitEvent() = 0;
  // Without waiting: the next queued event but a Wake, or none, and none once the turn has
  // taken TEventQueue::MaxEventsATurn events. A pending Wake stays pending, for a later
  // WaitEvent. Lets the loop take the input that waits in one turn.
  virtual std::optional<TDisplayEvent> PollEvent() = 0;
  // Any thread: makes the main thread's current or next WaitEvent return Wake.
  virtual void Wake() = 0;

  // Copies Areas of Surface to the window (each clipped to the surface) and returns once the
  // screen shows all of them, as far as the system lets a program know: a display that has to
  // wait for the screen waits once, not once an area.
  virtual void PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) = 0;

  // The form's accessible model, which a display that bridges it to the system's
  // accessibility interface reads on the main thread, from CreateWindow until it is detached
  // (null) before DestroyWindow. A display without such an interface ignores it and every
  // change, at the cost of a call.
  virtual void SetAccessibleModel(TAccessibleModel* Model) { (void)Model; }
  // Node Index of the model changed as Change says; the display reads the new value from the
  // model.
  virtual void AccessibleChanged(int32_t Index, TAccessibleChange Change) {
    (void)Index;
    (void)Change;
  }

  // Whether a focused control marks its focus. A system that hides focus cues until the
  // keyboard is used (Windows) says false until then, and has the focused control painted
  // again when it changes; every other display shows them.
  virtual bool FocusCuesShown() { return true; }
};

}  // namespace korvenel
