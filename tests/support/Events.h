#pragma once

// The series of display events a test posts or hands to a form, and events as the lines that
// tests compare; single events are made with TDisplayEvent's own builders
// (platform/forms/Display.h).

#include <string>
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

inline const char* KindName(TDisplayEvent::TKind Kind) {
  static const char* const names[] = {"None",      "Wake",    "Expose", "MouseDown", "MouseUp",
                                      "MouseMove", "KeyDown", "KeyUp",  "FocusIn",   "FocusOut",
                                      "Close",     "Lost",    "Action"};
  return names[static_cast<int>(Kind)];
}

inline const char* KeyName(TKey Key) {
  static const char* const names[] = {"None", "Space", "Enter", "Tab", "Escape", "Other"};
  return names[static_cast<int>(Key)];
}

inline std::string DescribeRect(const TRect& R) {
  return std::to_string(R.Left)
      .append(",")
      .append(std::to_string(R.Top))
      .append("-")
      .append(std::to_string(R.Right))
      .append(",")
      .append(std::to_string(R.Bottom));
}

// An event as one line, the way tables of cases write what they expect: "MouseDown 12,34",
// "KeyUp Space", "Expose 0,0-10,10 20,5-25,34" (its rectangles, in their order).
inline std::string Describe(const TDisplayEvent& E) {
  using TKind = TDisplayEvent::TKind;
  std::string text = KindName(E.Kind);
  switch (E.Kind) {
    case TKind::Expose:
      for (const TRect& area : E.Areas.Rects())
        text.append(" ").append(DescribeRect(area));
      return text;
    case TKind::MouseDown:
    case TKind::MouseUp:
    case TKind::MouseMove:
      return text.append(" ").append(std::to_string(E.X)).append(",").append(std::to_string(E.Y));
    case TKind::KeyDown:
    case TKind::KeyUp:
      return text.append(" ").append(KeyName(E.Key));
    default:
      return text;
  }
}

}  // namespace korvenel::testing
