#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/Types.h"

namespace korvenel {

// What assistive technology (a screen reader, voice control, an automation client) is told of
// a window and its controls. A form is the model: node 0 is its window, nodes 1 and on its
// controls that have a role, in creation order. Everything is read from the controls when it
// is asked for; a display that bridges it to the system's accessibility interface reads it on
// the main thread and is told of each change as it happens.

enum class TAccessibleRole { None, Window, Label, Image, PushButton };

struct TAccessibleStates {
  bool Enabled = true;
  bool Focusable = false;
  // The node has the keyboard focus: it is its window's focused control and the window is
  // the active one.
  bool Focused = false;
  // The window is the active one (node 0 only).
  bool Active = false;
  bool Showing = false;

  // A request for the focus moves it here: the node takes the focus and is not disabled.
  bool CanTakeFocus() const { return Enabled && Focusable; }
};

// What changed of a node. Each change is told once, after it is made.
enum class TAccessibleChange { Enabled, Focused, Active, Name, Description };

struct TAccessibleNode {
  TAccessibleRole Role = TAccessibleRole::None;
  std::string Name;
  std::string Description;
  TAccessibleStates States;
  // In the window's client coordinates; the window's own node is its client area.
  TRect Bounds;
  // The name of the node's one action ("click"), none when empty.
  std::string Action;
};

class TAccessibleModel {
 public:
  virtual ~TAccessibleModel() = default;
  // The window and its controls with a role: node 0 is the window.
  virtual int32_t AccessibleCount() const = 0;
  virtual TAccessibleNode AccessibleNode(int32_t Index) const = 0;
};

}  // namespace korvenel
