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
  PostEvent(TDisplayEvent::Pointer(TDisplayEvent::TKind::MouseDown, X, Y));
  PostEvent(TDisplayEvent::Pointer(TDisplayEvent::TKind::MouseUp, X, Y));
}

void THeadlessDisplay::PostKey(TKey Key) {
  PostEvent(TDisplayEvent::KeyEvent(TDisplayEvent::TKind::KeyDown, Key));
  PostEvent(TDisplayEvent::KeyEvent(TDisplayEvent::TKind::KeyUp, Key));
}

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

void THeadlessDisplay::Wake() {
  std::lock_guard guard(FLock);
  FWakePending = true;
  FArrived.notify_one();
}

// Posted events go first: the program serves the waiting requests after every turn of its
// loop, so a request waits at most one turn, and an event never waits behind requests.
TDisplayEvent THeadlessDisplay::WaitEvent() {
  std::unique_lock guard(FLock);
  const auto ready = [this] { return FWakePending || !FEvents.empty(); };
  if (FWaitLimit)
    FArrived.wait_for(guard, *FWaitLimit, ready);
  else
    FArrived.wait(guard, ready);
  if (!FEvents.empty()) return TakeFirstEvent(FEvents);
  FWakePending = false;
  return TDisplayEvent::Of(TDisplayEvent::TKind::Wake);
}

std::optional<TDisplayEvent> THeadlessDisplay::PollEvent() {
  std::lock_guard guard(FLock);
  if (FEvents.empty()) return std::nullopt;
  return TakeFirstEvent(FEvents);
}

size_t THeadlessDisplay::QueuedEvents() {
  std::lock_guard guard(FLock);
  return FEvents.size();
}

}  // namespace korvenel
