#include "platform/forms/FormLayout.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "platform/forms/Bevel.h"
#include "platform/forms/Button.h"
#include "platform/forms/Label.h"
#include "platform/forms/LayoutResource.h"
#include "platform/forms/PaintBox.h"

namespace korvenel {

const TFormBindings::TField* TFormBindings::FindField(std::string_view Name) const {
  for (const TField& field : FFields)
    if (field.Name == Name) return &field;
  return nullptr;
}

const TFormBindings::THandler* TFormBindings::FindHandler(std::string_view Name) const {
  for (const THandler& handler : FHandlers)
    if (handler.Name == Name) return &handler;
  return nullptr;
}

namespace {

// ---------------------------------------------------------------------------------------
// Values: each reader checks the kind of value a property needs and fails on its line.

struct TLoadContext {
  TForm& Form;
  const TFormBindings& Bindings;
};

[[noreturn]] void Fail(const TLayoutProperty& property, const std::string& message) {
  throw TLayoutError(property.Line, message);
}

const char* KindName(TLayoutValueKind kind) {
  switch (kind) {
    case TLayoutValueKind::Integer:
      return "an integer";
    case TLayoutValueKind::Identifier:
      return "an identifier";
    case TLayoutValueKind::String:
      return "a string";
    case TLayoutValueKind::Set:
      break;
  }
  return "a set";
}

const TLayoutValue& Expect(const TLayoutProperty& property, TLayoutValueKind kind) {
  if (property.Value.Kind != kind) Fail(property, property.Name + " needs " + KindName(kind));
  return property.Value;
}

int32_t AsInteger(const TLayoutProperty& property) {
  return Expect(property, TLayoutValueKind::Integer).Integer;
}

int32_t AsSize(const TLayoutProperty& property) {
  const int32_t size = AsInteger(property);
  if (size < 0) Fail(property, property.Name + " cannot be negative");
  return size;
}

int32_t AsPositive(const TLayoutProperty& property) {
  const int32_t number = AsInteger(property);
  if (number <= 0) Fail(property, property.Name + " must be positive");
  return number;
}

std::string AsString(const TLayoutProperty& property) {
  return Expect(property, TLayoutValueKind::String).Text;
}

template <class E>
struct TNamed {
  std::string_view Name;
  E Value;
};

template <class E>
E Lookup(const TLayoutProperty& property, std::span<const TNamed<E>> names,
         const std::string& name) {
  for (const TNamed<E>& entry : names)
    if (entry.Name == name) return entry.Value;
  Fail(property, "unknown value " + name + " for " + property.Name);
}

template <class E, size_t N>
E AsNamed(const TLayoutProperty& property, const TNamed<E> (&names)[N]) {
  const std::string& name = Expect(property, TLayoutValueKind::Identifier).Text;
  return Lookup<E>(property, names, name);
}

constexpr TNamed<TColor> ColorNames[] = {
    {"clBlack", clBlack},
    {"clWhite", clWhite},
    {"clRed", clRed},
    {"clWindowFrame", clWindowFrame},
    {"clWindowText", clWindowText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
};

// A colour by name, or a plain RGB value as an integer.
TColor AsColor(const TLayoutProperty& property) {
  if (property.Value.Kind != TLayoutValueKind::Integer) return AsNamed(property, ColorNames);
  const int32_t rgb = property.Value.Integer;
  if (rgb < 0 || rgb > 0xFFFFFF) Fail(property, property.Name + " is not an RGB value");
  return static_cast<TColor>(rgb);
}

constexpr TNamed<uint32_t> FontStyleNames[] = {{"fsBold", fsBold},
                                               {"fsItalic", fsItalic},
                                               {"fsUnderline", fsUnderline},
                                               {"fsStrikeOut", fsStrikeOut}};

uint32_t AsFontStyle(const TLayoutProperty& property) {
  uint32_t style = 0;
  for (const std::string& item : Expect(property, TLayoutValueKind::Set).Items)
    style |= Lookup<uint32_t>(property, FontStyleNames, item);
  return style;
}

// The font engine chooses glyphs by character, whatever the character set, so the only
// character set a resource may name is the default one, and it changes nothing.
constexpr TNamed<int> CharsetNames[] = {{"DEFAULT_CHARSET", 0}};

constexpr TNamed<bool> BooleanNames[] = {{"True", true}, {"False", false}};
constexpr TNamed<TBorderStyle> BorderStyleNames[] = {{"bsDialog", TBorderStyle::bsDialog}};
constexpr TNamed<TPosition> PositionNames[] = {{"poDesigned", TPosition::poDesigned},
                                               {"poScreenCenter", TPosition::poScreenCenter}};
constexpr TNamed<TBevelShape> BevelShapeNames[] = {{"bsBox", TBevelShape::bsBox}};
constexpr TNamed<TBevelStyle> BevelStyleNames[] = {{"bsLowered", TBevelStyle::bsLowered},
                                                   {"bsRaised", TBevelStyle::bsRaised}};

// The event that calls the form's handler the property names.
TNotifyEvent AsHandler(const TLayoutProperty& property, TLoadContext& context) {
  const std::string& name = Expect(property, TLayoutValueKind::Identifier).Text;
  const TFormBindings::THandler* handler = context.Bindings.FindHandler(name);
  if (!handler) Fail(property, "unknown handler " + name + " for " + property.Name);
  return handler->Bind(context.Form);
}

// ---------------------------------------------------------------------------------------
// Property tables, one a class; a control's class table comes before the one of all controls.

template <class C>
struct TProperty {
  std::string_view Name;
  void (*Set)(C& target, const TLayoutProperty& property, TLoadContext& context);
};

template <class C>
bool Apply(std::span<const TProperty<C>> table, C& target, const TLayoutProperty& property,
           TLoadContext& context) {
  for (const TProperty<C>& entry : table) {
    if (entry.Name != property.Name) continue;
    entry.Set(target, property, context);
    return true;
  }
  return false;
}

// Short names for the setters' parameter types, so that each setter fits on its line.
using P = const TLayoutProperty&;
using X = TLoadContext&;

constexpr TProperty<TForm> FormProperties[] = {
    {"Left", [](TForm& form, P p, X) { form.Left = AsInteger(p); }},
    {"Top", [](TForm& form, P p, X) { form.Top = AsInteger(p); }},
    {"ClientWidth", [](TForm& form, P p, X) { form.ClientWidth = AsSize(p); }},
    {"ClientHeight", [](TForm& form, P p, X) { form.ClientHeight = AsSize(p); }},
    {"BorderStyle", [](TForm& form, P p, X) { form.BorderStyle = AsNamed(p, BorderStyleNames); }},
    {"Caption", [](TForm& form, P p, X) { form.Caption = AsString(p); }},
    {"Color", [](TForm& form, P p, X) { form.Color = AsColor(p); }},
    {"Font.Charset", [](TForm&, P p, X) { AsNamed(p, CharsetNames); }},
    {"Font.Color", [](TForm& form, P p, X) { form.Font.Color = AsColor(p); }},
    {"Font.Height", [](TForm& form, P p, X) { form.Font.Height = AsInteger(p); }},
    {"Font.Name", [](TForm& form, P p, X) { form.Font.Name = AsString(p); }},
    {"Font.Style", [](TForm& form, P p, X) { form.Font.Style = AsFontStyle(p); }},
    {"Position", [](TForm& form, P p, X) { form.Position = AsNamed(p, PositionNames); }},
    {"OnCreate", [](TForm& form, P p, X x) { form.OnCreate = AsHandler(p, x); }},
    {"PixelsPerInch", [](TForm& form, P p, X) { form.PixelsPerInch = AsPositive(p); }},
    {"TextHeight", [](TForm& form, P p, X) { form.TextHeight = AsPositive(p); }},
};

// Each edge property moves one edge of the bounds and keeps the control's width and height;
// Width and Height keep its left and top.
void SetLeft(TControl& control, P property, X) {
  control.SetBounds(
      RectOfSize(AsInteger(property), control.Top(), control.Width(), control.Height()));
}

void SetTop(TControl& control, P property, X) {
  control.SetBounds(
      RectOfSize(control.Left(), AsInteger(property), control.Width(), control.Height()));
}

void SetWidth(TControl& control, P property, X) {
  control.SetBounds(RectOfSize(control.Left(), control.Top(), AsSize(property), control.Height()));
}

void SetHeight(TControl& control, P property, X) {
  control.SetBounds(RectOfSize(control.Left(), control.Top(), control.Width(), AsSize(property)));
}

constexpr TProperty<TControl> ControlProperties[] = {
    {"Left", SetLeft},
    {"Top", SetTop},
    {"Width", SetWidth},
    {"Height", SetHeight},
    {"Enabled", [](TControl& c, P p, X) { c.SetEnabled(AsNamed(p, BooleanNames)); }},
    {"TabOrder", [](TControl& c, P p, X) { c.TabOrder = AsSize(p); }},
};

constexpr TProperty<TPaintBox> PaintBoxProperties[] = {
    {"OnPaint", [](TPaintBox& box, P p, X x) { box.OnPaint = AsHandler(p, x); }},
};

constexpr TProperty<TBevel> BevelProperties[] = {
    {"Shape", [](TBevel& bevel, P p, X) { bevel.Shape = AsNamed(p, BevelShapeNames); }},
    {"Style", [](TBevel& bevel, P p, X) { bevel.Style = AsNamed(p, BevelStyleNames); }},
};

constexpr TProperty<TLabel> LabelProperties[] = {
    {"Caption", [](TLabel& label, P p, X) { label.SetCaption(AsString(p)); }},
};

constexpr TProperty<TButton> ButtonProperties[] = {
    {"Caption", [](TButton& button, P p, X) { button.SetCaption(AsString(p)); }},
    {"OnClick", [](TButton& button, P p, X x) { button.OnClick = AsHandler(p, x); }},
};

// ---------------------------------------------------------------------------------------
// The class registry: the classes a resource may make, by name.

struct TClassEntry {
  std::string_view Name;
  TControl* (*Make)(TForm& form);
  bool (*Set)(TControl& control, const TLayoutProperty& property, TLoadContext& context);
};

template <class C>
TControl* Make(TForm& form) {
  return new C(&form);
}

template <class C, const auto& Own>
bool SetProperty(TControl& control, const TLayoutProperty& property, TLoadContext& context) {
  return Apply<C>(Own, static_cast<C&>(control), property, context) ||
         Apply<TControl>(ControlProperties, control, property, context);
}

constexpr TClassEntry Classes[] = {
    {"TPaintBox", Make<TPaintBox>, SetProperty<TPaintBox, PaintBoxProperties>},
    {"TBevel", Make<TBevel>, SetProperty<TBevel, BevelProperties>},
    {"TLabel", Make<TLabel>, SetProperty<TLabel, LabelProperties>},
    {"TButton", Make<TButton>, SetProperty<TButton, ButtonProperties>},
};

const TClassEntry* FindClass(std::string_view name) {
  for (const TClassEntry& entry : Classes)
    if (entry.Name == name) return &entry;
  return nullptr;
}

[[noreturn]] void FailUnknownProperty(const TLayoutProperty& property, const std::string& owner) {
  Fail(property, "unknown property " + property.Name + " of " + owner);
}

// ---------------------------------------------------------------------------------------
// Loading.

void LoadForm(const TLayoutObject& object, TLoadContext& context) {
  if (object.ClassName != context.Bindings.ClassName())
    throw TLayoutError(object.Line, "the first object is the form, of class " +
                                        context.Bindings.ClassName() + ", not " + object.ClassName);
  context.Form.Name = object.Name;
  for (const TLayoutProperty& property : object.Properties)
    if (!Apply<TForm>(FormProperties, context.Form, property, context))
      FailUnknownProperty(property, object.ClassName);
}

void BindField(const TLayoutObject& object, TComponent* component, TLoadContext& context) {
  const TFormBindings::TField* field = context.Bindings.FindField(object.Name);
  if (field && !field->Bind(context.Form, component))
    throw TLayoutError(object.Line, "field " + object.Name + " of " + context.Bindings.ClassName() +
                                        " cannot hold a " + object.ClassName);
}

void LoadControl(const TLayoutObject& object, TLoadContext& context) {
  const TClassEntry* entry = FindClass(object.ClassName);
  if (!entry) throw TLayoutError(object.Line, "unknown class " + object.ClassName);
  // The form owns the control from here on, so a failure further down leaves nothing behind
  // once the form is destroyed.
  TControl* control = entry->Make(context.Form);
  control->Name = object.Name;
  control->SetParent(&context.Form);
  for (const TLayoutProperty& property : object.Properties)
    if (!entry->Set(*control, property, context)) FailUnknownProperty(property, object.ClassName);
  BindField(object, control, context);
}

void CheckNames(const std::vector<TLayoutObject>& objects, const TFormBindings& bindings) {
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const auto same = [&](const TLayoutObject& other) { return other.Name == it->Name; };
    if (std::any_of(objects.begin(), it, same))
      throw TLayoutError(it->Line, "a second object named " + it->Name);
  }
  for (const TFormBindings::TField& field : bindings.Fields()) {
    const auto named = [&](const TLayoutObject& object) { return object.Name == field.Name; };
    if (std::none_of(objects.begin() + 1, objects.end(), named))
      throw TLayoutError(0, "no object for field " + field.Name + " of " + bindings.ClassName());
  }
}

}  // namespace

void TForm::LoadLayout(std::string_view Text, const TFormBindings& Bindings) {
  if (!Bindings.IsClassOf(*this))
    throw std::logic_error("the bindings of " + Bindings.ClassName() + " are for another form");
  const std::vector<TLayoutObject> objects = ReadLayout(Text);
  if (objects.empty()) throw TLayoutError(0, "the resource holds no form");
  TLoadContext context{*this, Bindings};
  LoadForm(objects.front(), context);
  CheckNames(objects, Bindings);
  for (auto it = objects.begin() + 1; it != objects.end(); ++it)
    LoadControl(*it, context);
}

}  // namespace korvenel
