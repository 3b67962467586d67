#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/forms/Display.h"

namespace korvenel {

class TEventQueue;

// What a display gives its event queue: the system's own queue of messages where the system
// keeps one (read on the main thread, translated into events posted to the queue), and a way
// for the main thread to sleep until something comes and for other threads to end that sleep.
class TEventSource {
 public:
  virtual ~TEventSource() = default;

  // Main thread, without waiting: takes the system's next message and posts the events it
  // gives (none, one or several) to Queue; false when the system holds none. A display whose
  // events are all posted to the queue holds none.
  virtual bool TakeSystemMessage(TEventQueue& Queue) {
    (void)Queue;
    return false;
  }
  // Main thread, without waiting or taking anything: whether the system's next message is
  // pointer motion over the window, which TakeSystemMessage posts as one MouseMove.
  virtual bool SystemMotionNext() { return false; }

  // Main thread: blocks until the system has a message, Signals differs from Seen (Signal
  // was called since it was read), or the source has posted an event or a wake to Queue
  // itself; returns at once when the system holds a message already. May return for nothing.
  // Returns whether the system may hold a message now: false spares the queue a look.
  virtual bool Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals, uint32_t Seen) = 0;
  // Any thread, after the queue has changed Signals: ends a Sleep that waits on it. A source
  // whose messages and wakes all come through the system's queue has nothing to do.
  virtual void Signal(std::atomic<uint32_t>& Signals) { (void)Signals; }

  // Main thread: the wake is handed out. A source that holds back further wakes while one is
  // on its way lets them through again from here.
  virtual void WakeTaken() {}
};

// A display's events on their way to the main thread, and the rule they are handed out by.
// Input and exposes come before a wake, so that an event never waits behind the workers'
// stream of requests (the program serves those after every turn of its loop); the wake comes
// when nothing else is queued, and wakes before it are one. Pointer motion queued in a row is
// one move, to the last position; motion on either side of another event stays apart. A turn
// of the loop, which Wait begins, takes at most MaxEventsATurn events, so that the requests
// waiting are served between the parts of a long stream of input.
//
// The events come from the posts of any thread (the in-memory display, the page's listeners)
// and from the system's own queue, which the queue reads through its source only when nothing
// posted is waiting, so that the order the system gives is kept.
class TEventQueue {
 public:
  explicit TEventQueue(TEventSource& Source) : FSource(Source) {}

  static constexpr int MaxEventsATurn = 32;

  // Any thread: queues Event behind those waiting.
  void Post(const TDisplayEvent& Event);
  // Any thread: makes the current or next Wait return Wake once no other event is queued.
  void Wake();

  // Main thread: blocks until the next event and begins a turn with it. Never returns None.
  TDisplayEvent Wait();
  // Main thread, without waiting: the next event of the turn but a Wake, or none once the
  // turn has taken MaxEventsATurn. A pending Wake stays pending, for a later Wait.
  std::optional<TDisplayEvent> Poll();

  // Any thread: the events posted and not taken yet.
  size_t Queued();

 private:
  // The first posted event, or the system's next message's events when none is posted;
  // none when neither has any. Ends with motion that comes next taken as one.
  std::optional<TDisplayEvent> TakeInput();
  std::optional<TDisplayEvent> TakePosted();
  // Takes the moves that come right behind Move, posted or the system's, as one.
  TDisplayEvent LastMotion(TDisplayEvent Move);

  TEventSource& FSource;
  std::mutex FLock;
  std::deque<TDisplayEvent> FEvents;
  bool FWoken = false;
  // Changed after every post and wake, for a source that sleeps on a word.
  std::atomic<uint32_t> FSignals{0};
  // Events the current turn has taken; main thread only.
  int FTaken = 0;
};

}  // namespace korvenel
