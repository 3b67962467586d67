#include "platform/web/WebEvents.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <cmath>

#include <utility>

namespace korvenel {

using TKind = TDisplayEvent::TKind;

// ---------------------------------------------------------------------------------------------
// Posting
// ---------------------------------------------------------------------------------------------

// On the browser's thread a contended lock spins instead of sleeping; the program's thread
// holds it only to move an event or a flag, so the spin is as short.
void TWebEventQueue::Post(const TDisplayEvent& Event) {
  {
    std::lock_guard guard(FLock);
    FEvents.push_back(Event);
    FSignals.fetch_add(1);
  }
  Signal();
}

void TWebEventQueue::Wake() {
  {
    std::lock_guard guard(FLock);
    FWakePending = true;
    FSignals.fetch_add(1);
  }
  Signal();
}

void TWebEventQueue::Signal() {
  emscripten_futex_wake(&FSignals, 1);
}

std::optional<TDisplayEvent> TWebEventQueue::Translate(int32_t Kind, int32_t X, int32_t Y,
                                                       int32_t Key) {
  TKey key = TKey::Other;
  switch (static_cast<TPageKey>(Key)) {
    case TPageKey::Space:
      key = TKey::Space;
      break;
    case TPageKey::Enter:
      key = TKey::Enter;
      break;
    case TPageKey::Tab:
      key = TKey::Tab;
      break;
    case TPageKey::Escape:
      key = TKey::Escape;
      break;
    case TPageKey::Other:
      break;
  }
  switch (static_cast<TPageEvent>(Kind)) {
    case TPageEvent::MouseDown:
      return TDisplayEvent::Pointer(TKind::MouseDown, X, Y);
    case TPageEvent::MouseUp:
      return TDisplayEvent::Pointer(TKind::MouseUp, X, Y);
    case TPageEvent::MouseMove:
      return TDisplayEvent::Pointer(TKind::MouseMove, X, Y);
    case TPageEvent::KeyDown:
      return TDisplayEvent::KeyEvent(TKind::KeyDown, key);
    case TPageEvent::KeyUp:
      return TDisplayEvent::KeyEvent(TKind::KeyUp, key);
    case TPageEvent::FocusIn:
      return TDisplayEvent::Of(TKind::FocusIn);
    case TPageEvent::FocusOut:
      return TDisplayEvent::Of(TKind::FocusOut);
    case TPageEvent::Exposed:
      return TDisplayEvent::ExposeEvent({0, 0, X, Y});
    case TPageEvent::Action:
      return TDisplayEvent::ActionEvent(X);
    case TPageEvent::FocusRequest:
      return TDisplayEvent::FocusRequestEvent(X);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

// Queued events go first: the program serves every waiting request after each turn of its
// loop, so a request waits at most one turn, and an event never waits behind the workers'
// stream of requests.
// A post between looking and sleeping has changed the word already, so the sleep returns at
// once instead of missing it.
TDisplayEvent TWebEventQueue::Wait() {
  for (;;) {
    uint32_t seen = 0;
    {
      std::lock_guard guard(FLock);
      if (!FEvents.empty()) return TakeFirstEvent(FEvents);
      if (FWakePending) {
        FWakePending = false;
        return TDisplayEvent::Of(TKind::Wake);
      }
      seen = FSignals.load();
    }
    emscripten_futex_wait(&FSignals, seen, INFINITY);
  }
}

std::optional<TDisplayEvent> TWebEventQueue::Poll() {
  std::lock_guard guard(FLock);
  if (FEvents.empty()) return std::nullopt;
  return TakeFirstEvent(FEvents);
}

}  // namespace korvenel

extern "C" EMSCRIPTEN_KEEPALIVE void KorvenelWebPost(korvenel::TWebEventQueue* Queue, int32_t Kind,
                                                     int32_t X, int32_t Y, int32_t Key) {
  if (std::optional<korvenel::TDisplayEvent> event =
          korvenel::TWebEventQueue::Translate(Kind, X, Y, Key))
    Queue->Post(*event);
}
