#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/forms/Form.h"

namespace korvenel {

// What a form class lets its layout text reach, by name: the fields that receive the
// components the layout makes, and the methods its events may call. A form class declares
// one table, once:
//
//   static const TFormBindings& Bindings() {
//     static const TFormBindings table = TFormBindings::For<TMainForm>("TMainForm")
//         .Field("StartBtn", &TMainForm::StartBtn)
//         .Handler("StartBtnClick", &TMainForm::StartBtnClick);
//     return table;
//   }
class TFormBindings {
 public:
  template <class T>
  class TBuilder;

  // Starts the table of form class T, which layouts name ClassName.
  template <class T>
  static TBuilder<T> For(std::string_view ClassName);

  const std::string& ClassName() const { return FClassName; }
  bool IsClassOf(const TForm& Form) const { return FIsClassOf(Form); }

  struct TField {
    std::string Name;
    // Stores Component in the field of Form; false when the field cannot hold it.
    std::function<bool(TForm& Form, TComponent* Component)> Bind;
  };
  struct THandler {
    std::string Name;
    // The event that calls the method on Form.
    std::function<TNotifyEvent(TForm& Form)> Bind;
  };

  const std::vector<TField>& Fields() const { return FFields; }
  const TField* FindField(std::string_view Name) const;
  const THandler* FindHandler(std::string_view Name) const;

 private:
  std::string FClassName;
  std::function<bool(const TForm&)> FIsClassOf;
  std::vector<TField> FFields;
  std::vector<THandler> FHandlers;
};

template <class T>
class TFormBindings::TBuilder {
  static_assert(std::is_base_of_v<TForm, T>, "a form's bindings belong to a form class");

 public:
  explicit TBuilder(std::string_view ClassName) {
    FTable.FClassName = ClassName;
    FTable.FIsClassOf = [](const TForm& Form) { return dynamic_cast<const T*>(&Form) != nullptr; };
  }

  // The field that receives the component named Name; the component must be a C.
  template <class C>
  TBuilder& Field(std::string_view Name, C* T::*Member) {
    static_assert(std::is_base_of_v<TComponent, C>, "a field holds a component");
    FTable.FFields.push_back({std::string(Name), [Member](TForm& Form, TComponent* Component) {
                                C* typed = dynamic_cast<C*>(Component);
                                if (typed) static_cast<T&>(Form).*Member = typed;
                                return typed != nullptr;
                              }});
    return *this;
  }

  // The method that events naming Name call, with the event's sender.
  TBuilder& Handler(std::string_view Name, void (T::*Method)(TObject* Sender)) {
    FTable.FHandlers.push_back({std::string(Name), [Method](TForm& Form) -> TNotifyEvent {
                                  T* self = &static_cast<T&>(Form);
                                  return
                                      [self, Method](TObject* Sender) { (self->*Method)(Sender); };
                                }});
    return *this;
  }

  operator TFormBindings() const { return FTable; }

 private:
  TFormBindings FTable;
};

template <class T>
TFormBindings::TBuilder<T> TFormBindings::For(std::string_view ClassName) {
  return TBuilder<T>(ClassName);
}

}  // namespace korvenel
