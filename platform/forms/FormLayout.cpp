#include "platform/forms/FormBindings.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "platform/forms/Bevel.h"
#include "platform/forms/Button.h"
#include "platform/forms/Label.h"
#include "platform/forms/LayoutText.h"
#include "platform/forms/PaintBox.h"

namespace korvenel {

namespace {

// ---------------------------------------------------------------------------------------
// Values: each reader checks the kind of value a property needs and fails on its line.

struct TLoadContext {
  TForm& Form;
  const TFormBindings& Bindings;
};

[[noreturn]] void Fail(const TLayoutProperty& Property, const std::string& Message) {
  throw TLayoutError(Property.Line, Message);
}

const char* KindName(TLayoutValueKind Kind) {
  switch (Kind) {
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

const TLayoutValue& Expect(const TLayoutProperty& Property, TLayoutValueKind Kind) {
  if (Property.Value.Kind != Kind) Fail(Property, Property.Name + " needs " + KindName(Kind));
  return Property.Value;
}

int32_t AsInteger(const TLayoutProperty& Property) {
  return Expect(Property, TLayoutValueKind::Integer).Integer;
}

int32_t AsSize(const TLayoutProperty& Property) {
  const int32_t size = AsInteger(Property);
  if (size < 0) Fail(Property, Property.Name + " cannot be negative");
  return size;
}

int32_t AsPositive(const TLayoutProperty& Property) {
  const int32_t number = AsInteger(Property);
  if (number <= 0) Fail(Property, Property.Name + " must be positive");
  return number;
}

std::string AsString(const TLayoutProperty& Property) {
  return Expect(Property, TLayoutValueKind::String).Text;
}

template <class E>
struct TNamed {
  std::string_view Name;
  E Value;
};

template <class E>
E Lookup(const TLayoutProperty& Property, std::span<const TNamed<E>> Names,
         const std::string& Name) {
  for (const TNamed<E>& entry : Names)
    if (entry.Name == Name) return entry.Value;
  Fail(Property, "unknown value " + Name + " for " + Property.Name);
}

template <class E, size_t N>
E AsNamed(const TLayoutProperty& Property, const TNamed<E> (&Names)[N]) {
  const std::string& name = Expect(Property, TLayoutValueKind::Identifier).Text;
  return Lookup<E>(Property, Names, name);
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
TColor AsColor(const TLayoutProperty& Property) {
  if (Property.Value.Kind != TLayoutValueKind::Integer) return AsNamed(Property, ColorNames);
  const int32_t rgb = Property.Value.Integer;
  if (rgb < 0 || rgb > 0xFFFFFF) Fail(Property, Property.Name + " is not an RGB value");
  return static_cast<TColor>(rgb);
}

constexpr TNamed<uint32_t> FontStyleNames[] = {{"fsBold", fsBold},
                                               {"fsItalic", fsItalic},
                                               {"fsUnderline", fsUnderline},
                                               {"fsStrikeOut", fsStrikeOut}};

uint32_t AsFontStyle(const TLayoutProperty& Property) {
  uint32_t style = 0;
  for (const std::string& item : Expect(Property, TLayoutValueKind::Set).Items)
    style |= Lookup<uint32_t>(Property, FontStyleNames, item);
  return style;
}

// The font engine chooses glyphs by character, whatever the character set, so the only
// character set a layout may name is the default one, and it changes nothing.
constexpr TNamed<int> CharsetNames[] = {{"DEFAULT_CHARSET", 0}};

constexpr TNamed<bool> BooleanNames[] = {{"True", true}, {"False", false}};
// Values of properties that drive nothing here (see the tables below): a layout may give
// them, and they are checked, but nothing keeps them.
constexpr TNamed<int> BorderStyleNames[] = {{"bsDialog", 0}};
constexpr TNamed<int> PositionNames[] = {{"poDesigned", 0}, {"poScreenCenter", 0}};
constexpr TNamed<int> BevelShapeNames[] = {{"bsBox", 0}};
constexpr TNamed<TBevelStyle> BevelStyleNames[] = {{"bsLowered", TBevelStyle::bsLowered},
                                                   {"bsRaised", TBevelStyle::bsRaised}};

// The event that calls the form's handler the property names.
TNotifyEvent AsHandler(const TLayoutProperty& Property, TLoadContext& Context) {
  const std::string& name = Expect(Property, TLayoutValueKind::Identifier).Text;
  const TFormBindings::THandler* handler = Context.Bindings.FindHandler(name);
  if (!handler) Fail(Property, "unknown handler " + name + " for " + Property.Name);
  return handler->Bind(Context.Form);
}

// ---------------------------------------------------------------------------------------
// Property tables, one a class; a control's class table comes before the one of all controls.
// Each entry either sets the field named in its comment, which drives what the program does,
// or is marked "accepted, not stored": its value is checked for its kind and dropped, so
// that a layout written for a designer that has the property still loads.

template <class C>
struct TProperty {
  std::string_view Name;
  void (*Set)(C& Target, const TLayoutProperty& Property, TLoadContext& Context);
};

template <class C>
bool Apply(std::span<const TProperty<C>> Table, C& Target, const TLayoutProperty& Property,
           TLoadContext& Context) {
  for (const TProperty<C>& entry : Table) {
    if (entry.Name != Property.Name) continue;
    entry.Set(Target, Property, Context);
    return true;
  }
  return false;
}

// Short names for the setters' parameter types, so that each setter fits on its line.
using TProp = const TLayoutProperty&;
using TCtx = TLoadContext&;

// The window's place is chosen on its monitor when it opens (Placement.h), and it always has
// a dialog's fixed frame: the designed Left, Top, BorderStyle and Position are accepted, not
// stored.
constexpr TProperty<TForm> FormProperties[] = {
    // accepted, not stored
    {"Left", [](TForm&, TProp P, TCtx) { AsInteger(P); }},
    // accepted, not stored
    {"Top", [](TForm&, TProp P, TCtx) { AsInteger(P); }},
    // ClientWidth, ClientHeight: the client area's size at the designed density.
    {"ClientWidth", [](TForm& Form, TProp P, TCtx) { Form.ClientWidth = AsSize(P); }},
    {"ClientHeight", [](TForm& Form, TProp P, TCtx) { Form.ClientHeight = AsSize(P); }},
    // accepted, not stored
    {"BorderStyle", [](TForm&, TProp P, TCtx) { AsNamed(P, BorderStyleNames); }},
    // Caption: the window's title.
    {"Caption", [](TForm& Form, TProp P, TCtx) { Form.Caption = AsString(P); }},
    // Color: the background of the form and its controls.
    {"Color", [](TForm& Form, TProp P, TCtx) { Form.Color = AsColor(P); }},
    // accepted, not stored: the only character set there is (CharsetNames).
    {"Font.Charset", [](TForm&, TProp P, TCtx) { AsNamed(P, CharsetNames); }},
    // Font: the text of the form's controls.
    {"Font.Color", [](TForm& Form, TProp P, TCtx) { Form.Font.Color = AsColor(P); }},
    {"Font.Height", [](TForm& Form, TProp P, TCtx) { Form.Font.Height = AsInteger(P); }},
    {"Font.Name", [](TForm& Form, TProp P, TCtx) { Form.Font.Name = AsString(P); }},
    {"Font.Style", [](TForm& Form, TProp P, TCtx) { Form.Font.Style = AsFontStyle(P); }},
    // accepted, not stored
    {"Position", [](TForm&, TProp P, TCtx) { AsNamed(P, PositionNames); }},
    // OnCreate: run once the window is made.
    {"OnCreate", [](TForm& Form, TProp P, TCtx X) { Form.OnCreate = AsHandler(P, X); }},
    // PixelsPerInch, TextHeight: what the layout is scaled from (FormScaling.h).
    {"PixelsPerInch", [](TForm& Form, TProp P, TCtx) { Form.PixelsPerInch = AsPositive(P); }},
    {"TextHeight", [](TForm& Form, TProp P, TCtx) { Form.TextHeight = AsPositive(P); }},
};

// Each edge property moves one edge of the bounds and keeps the control's width and height;
// Width and Height keep its left and top.
void SetLeft(TControl& Control, TProp Property, TCtx) {
  Control.SetBounds(
      RectOfSize(AsInteger(Property), Control.Top(), Control.Width(), Control.Height()));
}

void SetTop(TControl& Control, TProp Property, TCtx) {
  Control.SetBounds(
      RectOfSize(Control.Left(), AsInteger(Property), Control.Width(), Control.Height()));
}

void SetWidth(TControl& Control, TProp Property, TCtx) {
  Control.SetBounds(RectOfSize(Control.Left(), Control.Top(), AsSize(Property), Control.Height()));
}

void SetHeight(TControl& Control, TProp Property, TCtx) {
  Control.SetBounds(RectOfSize(Control.Left(), Control.Top(), Control.Width(), AsSize(Property)));
}

constexpr TProperty<TControl> ControlProperties[] = {
    {"Left", SetLeft},
    {"Top", SetTop},
    {"Width", SetWidth},
    {"Height", SetHeight},
    {"Enabled", [](TControl& C, TProp P, TCtx) { C.SetEnabled(AsNamed(P, BooleanNames)); }},
    {"TabOrder", [](TControl& C, TProp P, TCtx) { C.TabOrder = AsSize(P); }},
};

constexpr TProperty<TPaintBox> PaintBoxProperties[] = {
    {"OnPaint", [](TPaintBox& Box, TProp P, TCtx X) { Box.OnPaint = AsHandler(P, X); }},
};

constexpr TProperty<TBevel> BevelProperties[] = {
    // accepted, not stored: a bevel is always a box (BevelShapeNames).
    {"Shape", [](TBevel&, TProp P, TCtx) { AsNamed(P, BevelShapeNames); }},
    // Style: lowered or raised.
    {"Style", [](TBevel& Bevel, TProp P, TCtx) { Bevel.Style = AsNamed(P, BevelStyleNames); }},
};

constexpr TProperty<TLabel> LabelProperties[] = {
    {"Caption", [](TLabel& Label, TProp P, TCtx) { Label.SetCaption(AsString(P)); }},
};

constexpr TProperty<TButton> ButtonProperties[] = {
    {"Caption", [](TButton& Button, TProp P, TCtx) { Button.SetCaption(AsString(P)); }},
    {"OnClick", [](TButton& Button, TProp P, TCtx X) { Button.OnClick = AsHandler(P, X); }},
};

// ---------------------------------------------------------------------------------------
// The class registry: the classes a layout may make, by name.

struct TClassEntry {
  std::string_view Name;
  TControl* (*Make)(TForm& Form);
  bool (*Set)(TControl& Control, const TLayoutProperty& Property, TLoadContext& Context);
};

template <class C>
TControl* Make(TForm& Form) {
  return new C(&Form);
}

template <class C, const auto& Own>
bool SetProperty(TControl& Control, const TLayoutProperty& Property, TLoadContext& Context) {
  return Apply<C>(Own, static_cast<C&>(Control), Property, Context) ||
         Apply<TControl>(ControlProperties, Control, Property, Context);
}

constexpr TClassEntry Classes[] = {
    {"TPaintBox", Make<TPaintBox>, SetProperty<TPaintBox, PaintBoxProperties>},
    {"TBevel", Make<TBevel>, SetProperty<TBevel, BevelProperties>},
    {"TLabel", Make<TLabel>, SetProperty<TLabel, LabelProperties>},
    {"TButton", Make<TButton>, SetProperty<TButton, ButtonProperties>},
};

const TClassEntry* FindClass(std::string_view Name) {
  for (const TClassEntry& entry : Classes)
    if (entry.Name == Name) return &entry;
  return nullptr;
}

[[noreturn]] void FailUnknownProperty(const TLayoutProperty& Property, const std::string& Owner) {
  Fail(Property, "unknown property " + Property.Name + " of " + Owner);
}

// ---------------------------------------------------------------------------------------
// Loading.

void LoadForm(const TLayoutObject& Object, TLoadContext& Context) {
  if (Object.ClassName != Context.Bindings.ClassName())
    throw TLayoutError(Object.Line, "the first object is the form, of class " +
                                        Context.Bindings.ClassName() + ", not " + Object.ClassName);
  Context.Form.Name = Object.Name;
  for (const TLayoutProperty& property : Object.Properties)
    if (!Apply<TForm>(FormProperties, Context.Form, property, Context))
      FailUnknownProperty(property, Object.ClassName);
}

void BindField(const TLayoutObject& Object, TComponent* Component, TLoadContext& Context) {
  const TFormBindings::TField* field = Context.Bindings.FindField(Object.Name);
  if (field && !field->Bind(Context.Form, Component))
    throw TLayoutError(Object.Line, "field " + Object.Name + " of " + Context.Bindings.ClassName() +
                                        " cannot hold a " + Object.ClassName);
}

void LoadControl(const TLayoutObject& Object, TLoadContext& Context) {
  const TClassEntry* entry = FindClass(Object.ClassName);
  if (!entry) throw TLayoutError(Object.Line, "unknown class " + Object.ClassName);
  // The form owns the control from here on, so a failure further down leaves nothing behind
  // once the form is destroyed.
  TControl* control = entry->Make(Context.Form);
  control->Name = Object.Name;
  control->SetParent(&Context.Form);
  for (const TLayoutProperty& property : Object.Properties)
    if (!entry->Set(*control, property, Context)) FailUnknownProperty(property, Object.ClassName);
  BindField(Object, control, Context);
}

void CheckNames(const std::vector<TLayoutObject>& Objects, const TFormBindings& Bindings) {
  for (auto it = Objects.begin(); it != Objects.end(); ++it) {
    const auto same = [&](const TLayoutObject& Other) { return Other.Name == it->Name; };
    if (std::any_of(Objects.begin(), it, same))
      throw TLayoutError(it->Line, "a second object named " + it->Name);
  }
  for (const TFormBindings::TField& field : Bindings.Fields()) {
    const auto named = [&](const TLayoutObject& Object) { return Object.Name == field.Name; };
    if (std::none_of(Objects.begin() + 1, Objects.end(), named))
      throw TLayoutError(0, "no object for field " + field.Name + " of " + Bindings.ClassName());
  }
}

}  // namespace

void TForm::LoadLayout(std::string_view Text, const TFormBindings& Bindings) {
  if (!Bindings.IsClassOf(*this))
    throw std::logic_error("the bindings of " + Bindings.ClassName() + " are for another form");
  const std::vector<TLayoutObject> objects = ReadLayout(Text);
  if (objects.empty()) throw TLayoutError(0, "the layout holds no form");
  TLoadContext context{*this, Bindings};
  LoadForm(objects.front(), context);
  CheckNames(objects, Bindings);
  for (auto it = objects.begin() + 1; it != objects.end(); ++it)
    LoadControl(*it, context);
}

}  // namespace korvenel
