#include "platform/web/WebEvents.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <cmath>

namespace korvenel {

using TKind = TDisplayEvent::TKind;

// ---------------------------------------------------------------------------------------------
// Posting
// ---------------------------------------------------------------------------------------------

// On the browser's thread a contended lock spins instead of sleeping; the program's thread
// holds the queue's lock only to move an event or a flag, so the spin is as short.
void TWebEvents::Signal(std::atomic<uint32_t>& Signals) {
  emscripten_futex_wake(&Signals, 1);
}

std::optional<TDisplayEvent> TWebEvents::Translate(int32_t Kind, int32_t X, int32_t Y,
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

// A post between the queue's look and this sleep has changed the word already, so the sleep
// returns at once instead of missing it. The page has no queue of its own to look at.
bool TWebEvents::Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals, uint32_t Seen) {
  (void)Queue;
  emscripten_futex_wait(const_cast<std::atomic<uint32_t>*>(&Signals), Seen, INFINITY);
  return false;
}

}  // namespace korvenel

extern "C" EMSCRIPTEN_KEEPALIVE void KorvenelWebPost(korvenel::TWebEvents* Events, int32_t Kind,
                                                     int32_t X, int32_t Y, int32_t Key) {
  if (std::optional<korvenel::TDisplayEvent> event =
          korvenel::TWebEvents::Translate(Kind, X, Y, Key))
    Events->Queue().Post(*event);
}
