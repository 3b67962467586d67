#pragma once

#include <functional>

namespace korvenel {

// The root of the class layer's objects: anything that can be the sender of an event.
class TObject {
 public:
  virtual ~TObject() = default;
};

// An event handler: a method of some object, called with the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace korvenel
