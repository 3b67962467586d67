/*
 * Finds bindings by exact, case-sensitive name; the first of duplicates wins.
 */
#include "platform/forms/FormBindings.h"

namespace korvenel {

const TFormBindings::TField* TFormBindings::FindField(std::string_view Name) const {
  for (const TField& field : FFields)
    if (field.Name == Name) return &field;
  // Not an error: BindField then leaves the component unbound.
  return nullptr;
}

const TFormBindings::THandler* TFormBindings::FindHandler(std::string_view Name) const {
  for (const THandler& handler : FHandlers)
    if (handler.Name == Name) return &handler;
  // Here AsHandler turns null into a layout error.
  return nullptr;
}

}  // namespace korvenel
