#pragma once

// The series of display events a test posts or hands to a form; single events are made with
// TDisplayEvent's own builders (platform/forms/Display.h).

#include <vector>

#include "platform/forms/Display.h"

namespace korvenel::testing {

// A press, release or move of the left button at At, in client coordinates.
inline TDisplayEvent Mouse(TDisplayEvent::TKind Kind, TPoint At) {
  return TDisplayEvent::Pointer(Kind, At.X, At.Y);
}

// A press and a release at At.
inline std::vector<TDisplayEvent> Click(TPoint At) {
  return {Mouse(TDisplayEvent::TKind::MouseDown, At), Mouse(TDisplayEvent::TKind::MouseUp, At)};
}

// A press and a release of Key.
inline std::vector<TDisplayEvent> Stroke(TKey Key) {
  return {TDisplayEvent::KeyEvent(TDisplayEvent::TKind::KeyDown, Key),
          TDisplayEvent::KeyEvent(TDisplayEvent::TKind::KeyUp, Key)};
}

}  // namespace korvenel::testing
