#pragma once

#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace korvenel {

// A named object with an owner. An owner destroys the components it owns, the last made
// first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;

  TComponent* Owner() const { return FOwner; }
  const std::vector<TComponent*>& Components() const { return FComponents; }

 private:
  TComponent* FOwner;
  std::vector<TComponent*> FComponents;
};

}  // namespace korvenel
