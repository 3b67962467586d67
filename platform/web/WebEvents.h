#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/forms/Display.h"
#include "platform/forms/EventQueue.h"

namespace korvenel {

// The events of the page's window, from the listeners on the browser's thread to the program's
// thread, through the display's event queue. The program's thread sleeps on the queue's signal
// word as a futex, which every post and wake changes: no processor time while nothing comes
// (emscripten's condition variable would wake it ten times a second, to look for a cancel).
class TWebEvents : private TEventSource {
 public:
  // What the page's listeners post, as numbers: the build writes them from here for WebPage.js
  // (cmake/PageNumbers.cmake reads these two definitions).
  enum class TPageEvent : int32_t {
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    KeyDown = 3,
    KeyUp = 4,
    FocusIn = 5,
    FocusOut = 6,
    Exposed = 7,      // the page became visible again: (X, Y) is the window's size
    Action = 8,       // assistive technology clicked the element of accessible node X
    FocusRequest = 9  // the browser's focus entered node X's element, not the program's move
  };
  enum class TPageKey : int32_t { Other = 0, Space = 1, Enter = 2, Tab = 3, Escape = 4 };

  // The page's event as the display's; false for a number that stands for none.
  static std::optional<TDisplayEvent> Translate(int32_t Kind, int32_t X, int32_t Y, int32_t Key);

  // The queue the page's events go to and the program's thread takes them from.
  TEventQueue& Queue() { return FQueue; }

 private:
  bool Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals, uint32_t Seen) override;
  void Signal(std::atomic<uint32_t>& Signals) override;

  TEventQueue FQueue{*this};
};

}  // namespace korvenel

// The page's listeners (WebPage.js) post through this, on the browser's thread, with the queue
// the window was made with; a Kind that stands for no event is dropped.
extern "C" void KorvenelWebPost(korvenel::TWebEvents* Events, int32_t Kind, int32_t X, int32_t Y,
                                int32_t Key);
