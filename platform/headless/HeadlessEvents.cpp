#include "platform/headless/HeadlessDisplay.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Posting
// ---------------------------------------------------------------------------------------------

void THeadlessDisplay::PostEvent(const TDisplayEvent& Event) {
  FEvents.Post(Event);
}

void THeadlessDisplay::PostClick(int32_t X, int32_t Y) {
  PostEvent(TDisplayEvent::Pointer(TDisplayEvent::TKind::MouseDown, X, Y));
  PostEvent(TDisplayEvent::Pointer(TDisplayEvent::TKind::MouseUp, X, Y));
}

void THeadlessDisplay::PostKey(TKey Key) {
  PostEvent(TDisplayEvent::KeyEvent(TDisplayEvent::TKind::KeyDown, Key));
  PostEvent(TDisplayEvent::KeyEvent(TDisplayEvent::TKind::KeyUp, Key));
}

size_t THeadlessDisplay::QueuedEvents() {
  return FEvents.Queued();
}

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

void THeadlessDisplay::Wake() {
  FEvents.Wake();
}

TDisplayEvent THeadlessDisplay::WaitEvent() {
  return FEvents.Wait();
}

std::optional<TDisplayEvent> THeadlessDisplay::PollEvent() {
  return FEvents.Poll();
}

// The word is looked at under the sleep's own lock, which a signal passes through before it
// notifies: a change made after the look ends the wait. A wait that outlasts the test's limit
// gives a Wake.
bool THeadlessDisplay::Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals,
                             uint32_t Seen) {
  std::unique_lock guard(FSleepLock);
  const auto changed = [&] { return Signals.load(std::memory_order_acquire) != Seen; };
  if (!FWaitLimit) {
    FArrived.wait(guard, changed);
    return false;
  }
  if (FArrived.wait_for(guard, *FWaitLimit, changed)) return false;
  guard.unlock();
  Queue.Wake();
  return false;
}

void THeadlessDisplay::Signal(std::atomic<uint32_t>& Signals) {
  (void)Signals;
  { const std::lock_guard guard(FSleepLock); }
  FArrived.notify_one();
}

}  // namespace korvenel
