#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/forms/Display.h"

namespace korvenel {

// The events of the page's window, from the listeners on the browser's thread to the program's
// thread, which sleeps on a futex word that every post and wake changes: no processor time
// while nothing comes (emscripten's condition variable would wake it ten times a second, to
// look for a cancel). Input and exposes come before a wake, motion queued in a row is taken as
// its last position, and polling never takes the wake: the rules of TDisplay's WaitEvent and
// PollEvent.
class TWebEventQueue {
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

  // Any thread: queues Event for the program's thread and wakes it.
  void Post(const TDisplayEvent& Event);
  // The page's event as the display's; false for a number that stands for none.
  static std::optional<TDisplayEvent> Translate(int32_t Kind, int32_t X, int32_t Y, int32_t Key);
  // Any thread: makes the current or next Wait return Wake once no other event is queued.
  void Wake();

  TDisplayEvent Wait();
  std::optional<TDisplayEvent> Poll();

 private:
  // Marks that something was queued or a wake was asked for: it changes under the lock, and
  // the waiter sleeps on it once it has seen nothing queued.
  void Signal();

  std::mutex FLock;
  std::atomic<uint32_t> FSignals{0};
  std::deque<TDisplayEvent> FEvents;
  bool FWakePending = false;
};

}  // namespace korvenel

// The page's listeners (WebPage.js) post through this, on the browser's thread, with the queue
// the window was made with; a Kind that stands for no event is dropped.
extern "C" void KorvenelWebPost(korvenel::TWebEventQueue* Queue, int32_t Kind, int32_t X, int32_t Y,
                                int32_t Key);
