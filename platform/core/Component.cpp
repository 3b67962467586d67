/*
 * Keeps the ownership tree: a component deleted alone leaves its owner's list, while an owner
 * unlinks each child before deleting it.
 */
#include "platform/core/Component.h"

#include <algorithm>

namespace korvenel {

TComponent::TComponent(TComponent* Owner) : FOwner(Owner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    last->FOwner = nullptr;
    FComponents.pop_back();
    delete last;
  }
  if (FOwner) std::erase(FOwner->FComponents, this);
}

}  // namespace korvenel
