#include "platform/headless/HeadlessDisplay.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Posting
// ---------------------------------------------------------------------------------------------

void THeadlessDisplay::PostEvent(const TDisplayEvent& Event) {
  std::lock_guard guard(FLock);
  FEvents.push_back(Event);
  FArrived.notify_one();
}

void THeadlessDisplay::PostClick(int32_t X, int32_t Y) {
  TDisplayEvent event;
  event.X = X;
  event.Y = Y;
  event.Kind = TDisplayEvent::TKind::MouseDown;
  PostEvent(event);
  event.Kind = TDisplayEvent::TKind::MouseUp;
  PostEvent(event);
}

void THeadlessDisplay::PostKey(TKey Key) {
  TDisplayEvent event;
  event.Key = Key;
  event.Kind = TDisplayEvent::TKind::KeyDown;
  PostEvent(event);
  event.Kind = TDisplayEvent::TKind::KeyUp;
  PostEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

void THeadlessDisplay::Wake() {
  std::lock_guard guard(FLock);
  FWakePending = true;
  FArrived.notify_one();
}

// Posted events go first: the program serves the waiting requests after every event it takes,
// so a request waits at most one event, and an event never waits behind requests.
TDisplayEvent THeadlessDisplay::WaitEvent() {
  std::unique_lock guard(FLock);
  const auto ready = [this] { return FWakePending || !FEvents.empty(); };
  if (FWaitLimit)
    FArrived.wait_for(guard, *FWaitLimit, ready);
  else
    FArrived.wait(guard, ready);
  TDisplayEvent event;
  if (FEvents.empty()) {
    FWakePending = false;
    event.Kind = TDisplayEvent::TKind::Wake;
    return event;
  }
  event = FEvents.front();
  FEvents.pop_front();
  return event;
}

size_t THeadlessDisplay::QueuedEvents() {
  std::lock_guard guard(FLock);
  return FEvents.size();
}

}  // namespace korvenel
