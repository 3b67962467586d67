#pragma once

// The display events a test posts or hands to a form, one builder a kind.

#include <vector>

#include "platform/forms/Display.h"

namespace korvenel::testing {

// An event that carries nothing but its kind: focus, close, wake.
inline TDisplayEvent Event(TDisplayEvent::TKind Kind) {
  TDisplayEvent event;
  event.Kind = Kind;
  return event;
}

// A press, release or move of the left button at At, in client coordinates.
inline TDisplayEvent Mouse(TDisplayEvent::TKind Kind, TPoint At) {
  TDisplayEvent event = Event(Kind);
  event.X = At.X;
  event.Y = At.Y;
  return event;
}

// A press or release of Key.
inline TDisplayEvent Key(TDisplayEvent::TKind Kind, TKey Key) {
  TDisplayEvent event = Event(Kind);
  event.Key = Key;
  return event;
}

// A request to paint Area of the window again.
inline TDisplayEvent Expose(const TRect& Area) {
  TDisplayEvent event = Event(TDisplayEvent::TKind::Expose);
  event.Area = Area;
  return event;
}

// A press and a release at At.
inline std::vector<TDisplayEvent> Click(TPoint At) {
  return {Mouse(TDisplayEvent::TKind::MouseDown, At), Mouse(TDisplayEvent::TKind::MouseUp, At)};
}

// A press and a release of Key.
inline std::vector<TDisplayEvent> Stroke(TKey Key) {
  return {testing::Key(TDisplayEvent::TKind::KeyDown, Key),
          testing::Key(TDisplayEvent::TKind::KeyUp, Key)};
}

}  // namespace korvenel::testing
