#include "platform/forms/EventQueue.h"

#include <utility>

namespace korvenel {

using TKind = TDisplayEvent::TKind;

// ---------------------------------------------------------------------------------------------
// Posting
// ---------------------------------------------------------------------------------------------

// The word changes after the event is in: a waiter that found nothing read the word before,
// so its sleep ends at once or is ended by the signal.
void TEventQueue::Post(const TDisplayEvent& Event) {
  {
    std::lock_guard guard(FLock);
    FEvents.push_back(Event);
  }
  FSignals.fetch_add(1, std::memory_order_release);
  FSource.Signal(FSignals);
}

void TEventQueue::Wake() {
  {
    std::lock_guard guard(FLock);
    FWoken = true;
  }
  FSignals.fetch_add(1, std::memory_order_release);
  FSource.Signal(FSignals);
}

size_t TEventQueue::Queued() {
  std::lock_guard guard(FLock);
  return FEvents.size();
}

// ---------------------------------------------------------------------------------------------
// Taking
// ---------------------------------------------------------------------------------------------

// The system is read only when what a sleep or an earlier look says may be there: before the
// wake is handed out (the system may hold input queued behind the wake's own message), and
// after a sleep that says the system has something. A sleep that says it has nothing spares the
// look. The word is read before looking, so that a post after the look ends the sleep.
TDisplayEvent TEventQueue::Wait() {
  bool systemMayHold = false;
  bool systemEmpty = false;
  for (;;) {
    const uint32_t seen = FSignals.load(std::memory_order_acquire);
    std::optional<TDisplayEvent> event = TakePosted();
    bool woken = false;
    if (!event) {
      std::lock_guard guard(FLock);
      woken = FWoken;
    }
    if (!event && !systemEmpty && (systemMayHold || woken)) {
      while (!event && FSource.TakeSystemMessage(*this))
        event = TakePosted();
      systemEmpty = !event;
    }
    if (event) {
      FTaken = 1;
      return event->Kind == TKind::MouseMove ? LastMotion(std::move(*event)) : std::move(*event);
    }
    {
      std::unique_lock guard(FLock);
      if (FWoken && FEvents.empty()) {
        FWoken = false;
        guard.unlock();
        FSource.WakeTaken();
        FTaken = 0;
        return TDisplayEvent::Of(TKind::Wake);
      }
      if (!FEvents.empty()) continue;
    }
    systemMayHold = FSource.Sleep(*this, FSignals, seen);
    systemEmpty = !systemMayHold;
  }
}

std::optional<TDisplayEvent> TEventQueue::Poll() {
  if (FTaken >= MaxEventsATurn) return std::nullopt;
  std::optional<TDisplayEvent> event = TakeInput();
  if (event) ++FTaken;
  return event;
}

std::optional<TDisplayEvent> TEventQueue::TakeInput() {
  std::optional<TDisplayEvent> event = TakePosted();
  while (!event && FSource.TakeSystemMessage(*this))
    event = TakePosted();
  if (event && event->Kind == TKind::MouseMove) return LastMotion(std::move(*event));
  return event;
}

std::optional<TDisplayEvent> TEventQueue::TakePosted() {
  std::lock_guard guard(FLock);
  if (FEvents.empty()) return std::nullopt;
  TDisplayEvent event = std::move(FEvents.front());
  FEvents.pop_front();
  return event;
}

// Moving the pointer sends motion far faster than a busy loop may take it; only where the
// pointer is now matters. The system is asked for its next message only when nothing posted
// waits, so that nothing is passed over, and only for motion: what is still on its way is not
// waited for.
TDisplayEvent TEventQueue::LastMotion(TDisplayEvent Move) {
  for (;;) {
    {
      std::lock_guard guard(FLock);
      if (!FEvents.empty()) {
        if (FEvents.front().Kind != TKind::MouseMove) return Move;
        Move = std::move(FEvents.front());
        FEvents.pop_front();
        continue;
      }
    }
    if (!FSource.SystemMotionNext() || !FSource.TakeSystemMessage(*this)) return Move;
  }
}

}  // namespace korvenel
