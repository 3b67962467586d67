#pragma once

// The display contract's cases (DisplayContractTest.cpp) are written once, against TDisplay,
// and run once a backend, each in a test program of its own that links them with that
// backend's harness: what the cases need the system itself to do around the display.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/forms/Display.h"
#include "platform/graphics/Types.h"

namespace korvenel {

// One backend's way to open its display and to act on its window as the system and the user
// would: read back what the screen shows of it, send it input, a close request and requests
// to paint. Every method is called on the main thread, but SendMarkFromAnyThread.
class TDisplayHarness {
 public:
  virtual ~TDisplayHarness() = default;

  // Opens the backend's display; null, with Error saying why, when it cannot.
  virtual std::unique_ptr<TDisplay> Open(std::string& Error) = 0;
  // The display has just created its window, still hidden, from Params: the harness finds it.
  virtual void WindowCreated(TDisplay& Display, const TWindowParams& Params) = 0;
  // Shows the window and returns once the screen shows it, the events its showing gave taken.
  virtual void Show(TDisplay& Display) = 0;
  // The screen's size as the system reports it to anyone.
  virtual TSize ScreenSize() = 0;
  // The client area's pixels as the screen shows them, 0x00RRGGBB, rows top to bottom.
  virtual std::vector<TPixel> Pixels(TSize Client) = 0;

  // What the harness cannot do to the window as the system and the user would.
  enum class TAbility {
    Close,             // SendClose: the user asks to close it
    LoseAnArea,        // SendExpose of less than the whole window
    InputWhileHidden,  // SendButton, SendMotion, SendKey, SendFocus before Show
  };
  // Why the harness lacks Ability, or "" when it has it. A case that needs it is skipped with
  // this reason, or asks for what the system does instead.
  virtual std::string Lacks(TAbility) { return ""; }

  // What the user does, delivered to the window as the system delivers it, in the order sent,
  // whether the window is shown or not (but see InputWhileHidden). The button is the left one;
  // Other is a letter's key.
  virtual void SendButton(bool Press, TPoint At) = 0;
  virtual void SendMotion(TPoint At) = 0;
  virtual void SendKey(TKey Key, bool Press) = 0;
  virtual void SendFocus(bool In) = 0;
  // The user asks to close the window, with its close box.
  virtual void SendClose() = 0;
  // The system asks for these rectangles of the shown window to be painted again, as one
  // region it has lost.
  virtual void SendExpose(std::span<const TRect> Areas) = 0;

  // The mark: a release of a key that no case sends (IsMark), which reaches the window after
  // everything sent so far and whatever the system makes of it (the paints it asks for).
  virtual void SendMark() = 0;
  // The mark, sent at once, from any thread.
  virtual void SendMarkFromAnyThread() = 0;
};

// Whether Event is the harness's mark.
inline bool IsMark(const TDisplayEvent& Event) {
  return Event.Kind == TDisplayEvent::TKind::KeyUp && Event.Key == TKey::Other;
}

// A backend, by its name, and how to make its harness, new for each case.
struct TContractBackend {
  const char* Name;
  std::unique_ptr<TDisplayHarness> (*MakeHarness)();
};

// Cases print as their backend, which also names them for CTest.
inline void PrintTo(const TContractBackend& Backend, std::ostream* Out) {
  *Out << Backend.Name;
}

// The contract's cases, instantiated once in each harness's file:
//   INSTANTIATE_TEST_SUITE_P(X11, DisplayContractTest,
//                            ::testing::Values(TContractBackend{"X11", &MakeHarness}));
class DisplayContractTest : public ::testing::TestWithParam<TContractBackend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the window, hidden, of the given client size and background.
  void Create(TSize Client, TPixel Background);
  // Creates it and shows it, so that the screen shows it.
  void CreateShown(TSize Client, TPixel Background);
  // Creates it for a case that sends input: hidden, so that only what the harness sends
  // reaches it, or shown where the harness sends no input to a hidden window.
  void CreateForInput(TSize Client, TPixel Background);

  // Every event the display gives for what was sent so far, Wakes included, up to the mark.
  std::vector<std::string> TakeEvents();
  // The next event, or the mark, sent a moment later from another thread, if the display had
  // nothing: a case that expects nothing pending expects the mark.
  std::string NextOrMark();

  std::unique_ptr<TDisplayHarness> FHarness;
  std::unique_ptr<TDisplay> FDisplay;
  TSize FClient;
};

}  // namespace korvenel
