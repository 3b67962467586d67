/*
 * Tests the path from layout text to a form on the screen, stage by stage. ReadLayout turns text
 * into named objects with line numbers, a form's bindings turn those objects into properties,
 * components and event handlers, and fitting then rescales the loaded form to the display.
 * LoadForm and the TTestForm and TSmallForm classes carry the later stages, while one error
 * checker serves both the reader's and the binder's tables of bad input. The tests share one
 * headless application and display, which must exist before a form is made and whose density the
 * scaling tests expect to find at 96.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/Bevel.h"
#include "platform/forms/Button.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormBindings.h"
#include "platform/forms/FormScaling.h"
#include "platform/forms/Label.h"
#include "platform/forms/LayoutText.h"
#include "platform/forms/PaintBox.h"
#include "platform/graphics/Font.h"
#include "tests/support/FittedLayout.h"
#include "tests/support/HeadlessApp.h"

namespace korvenel {

// Readable failure messages for the reader's output.
void PrintTo(const TLayoutValue& Value, std::ostream* Out) {
  // There is no default branch, so a Kind outside these four would print nothing. Strings print in
  // quotes and identifiers bare, which keeps the two apart when they hold the same characters.
  switch (Value.Kind) {
    case TLayoutValueKind::Integer:
      *Out << Value.Integer;
      break;
    case TLayoutValueKind::Identifier:
      *Out << Value.Text;
      break;
    case TLayoutValueKind::String:
      *Out << '"' << Value.Text << '"';
      break;
    // A semicolon follows each item, the last one too: fsBold and fsItalic print as
    // [fsBold;fsItalic;], and an empty set as [].
    case TLayoutValueKind::Set:
      *Out << '[';
      for (const std::string& item : Value.Items)
        *Out << item << ';';
      *Out << ']';
      break;
  }
}

// googletest finds PrintTo by argument-dependent lookup, which does not look through an unnamed
// namespace, so these overloads must stay outside the one below. Starting with a newline puts each
// object of a printed vector on its own line.
void PrintTo(const TLayoutObject& Object, std::ostream* Out) {
  *Out << "\n[" << Object.Name << ": " << Object.ClassName << "] @" << Object.Line;
  for (const TLayoutProperty& property : Object.Properties) {
    *Out << "\n  " << property.Name << " = ";
    PrintTo(property.Value, Out);
    *Out << " @" << property.Line;
  }
}

// Prints the two corners, not a size: left 4, top 6, width 100 and height 50 come out as
// (4,6)-(104,56).
void PrintTo(const TRect& Rect, std::ostream* Out) {
  *Out << '(' << Rect.Left << ',' << Rect.Top << ")-(" << Rect.Right << ',' << Rect.Bottom << ')';
}

namespace {

// ---------------------------------------------------------------------------------------
// The reader.

TLayoutValue Int(int32_t Number) {
  // Text and Items keep their defaults, since whole values are compared and the reader is expected
  // to leave the parts that a kind does not use at their defaults too.
  TLayoutValue value;
  value.Kind = TLayoutValueKind::Integer;
  value.Integer = Number;
  return value;
}

// Shared by Ident and Str, whose results differ only in Kind. A reader that took "Go" in quotes
// for an identifier would therefore fail the comparison even though the characters match.
TLayoutValue Text(TLayoutValueKind Kind, std::string Chars) {
  TLayoutValue value;
  value.Kind = Kind;
  value.Text = std::move(Chars);
  return value;
}

TLayoutValue Ident(std::string Chars) {
  return Text(TLayoutValueKind::Identifier, std::move(Chars));
}
TLayoutValue Str(std::string Chars) {
  return Text(TLayoutValueKind::String, std::move(Chars));
}

TLayoutValue Set(std::vector<std::string> Items) {
  TLayoutValue value;
  value.Kind = TLayoutValueKind::Set;
  value.Items = std::move(Items);
  return value;
}

TEST(LayoutReader, ReadsEveryKindOfValueWithNamesAndLines) {
  // The text mixes forms that must all be accepted: spaces or none around the equals sign and
  // inside brackets, a CR LF ending, an indented comment, a # inside a string, and a last line
  // with no newline. Moving or adding a line shifts the numbers expected below.
  const char* text =
      "# A comment, then a blank line.\n"
      "\n"
      "[MainForm: TMainForm]\n"
      "  Left = -212\n"
      "Caption = \"Say \\\"hi\\\" \\\\ # not a comment\"\n"
      "Font.Height=-14\r\n"
      "Font.Style = [ fsBold , fsItalic ]\n"
      "Font.Charset = DEFAULT_CHARSET\n"
      "\t# an indented comment\n"
      "[ Go : TButton ]\n"
      "Anchors = []\n"
      "Big = 2147483647\n"
      "Small = -2147483648\n"
      "Empty = \"\"\n"
      "a.b.c = 0\n"
      "[Last_1: TBevel]";
  const std::vector<TLayoutObject> expected = {
      {"MainForm",
       "TMainForm",
       3,
       {{"Left", Int(-212), 4},
        {"Caption", Str("Say \"hi\" \\ # not a comment"), 5},
        {"Font.Height", Int(-14), 6},
        {"Font.Style", Set({"fsBold", "fsItalic"}), 7},
        {"Font.Charset", Ident("DEFAULT_CHARSET"), 8}}},
      {"Go",
       "TButton",
       10,
       {{"Anchors", Set({}), 11},
        {"Big", Int(2147483647), 12},
        {"Small", Int(-2147483647 - 1), 13},
        {"Empty", Str(""), 14},
        {"a.b.c", Int(0), 15}}},
      {"Last_1", "TBevel", 16, {}},
  };
  // Compares whole vectors, so the order of objects and properties counts as well as their
  // contents.
  EXPECT_EQ(ReadLayout(text), expected);
}

TEST(LayoutReader, EmptyOrCommentOnlyTextHoldsNoObjects) {
  EXPECT_TRUE(ReadLayout("").empty());
  // The only non-blank line is a comment ending in CR LF. Having no objects is no error for the
  // reader; the binder is the one that refuses such a text, as its table of bad layouts shows.
  EXPECT_TRUE(ReadLayout("\n  \n# nothing\r\n").empty());
}

// One malformed text and the error it must raise. A Line of 0 means the error belongs to the text
// as a whole, and Fragment need only occur somewhere in the message.
struct TBadCase {
  const char* Text;
  int Line;
  const char* Fragment;
};

// Expects Load to throw a TLayoutError naming Line and containing Fragment.
template <class F>
void ExpectLayoutError(const TBadCase& Bad, F Load) {
  // The trace adds the offending text to a failure, since the loops over the tables would
  // otherwise not show which case went wrong.
  SCOPED_TRACE(Bad.Text);
  try {
    Load(Bad.Text);
    ADD_FAILURE() << "no error";
  } catch (const TLayoutError& error) {
    EXPECT_EQ(error.Line(), Bad.Line);
    const std::string message = error.what();
    const std::string prefix =
        Bad.Line > 0 ? "layout line " + std::to_string(Bad.Line) + ": " : "layout: ";
    EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
    EXPECT_NE(message.find(Bad.Fragment), std::string::npos) << message;
  }
}

const char* const PropertyLine = "expected \"Name = value\"";
const char* const HeaderLine = "expected \"[Name: ClassName]\"";

const TBadCase BadText[] = {
    {"[F: T]\nLeft 10\n", 2, PropertyLine},
    {"[F: T]\n= 10\n", 2, PropertyLine},
    {"[F: T]\nFont. = 1\n", 2, PropertyLine},
    {"[F: T]\n10 = 10\n", 2, PropertyLine},
    {"[F T]\n", 1, HeaderLine},
    {"[F: T\n", 1, HeaderLine},
    {"[F: T] extra\n", 1, HeaderLine},
    {"[: T]\n", 1, HeaderLine},
    {"[F: ]\n", 1, HeaderLine},
    {"\n# note\nLeft = 1\n[F: T]\n", 3, "property before the first"},
    {"[F: T]\nCaption = \"abc\n", 2, "unterminated string"},
    {"[F: T]\nCaption = \"abc\\\"\n", 2, "unterminated string"},
    {"[F: T]\nCaption = \"a\\nb\"\n", 2, "unknown escape"},
    {"[F: T]\nLeft =\n", 2, "expected a value"},
    {"[F: T]\nLeft = -\n", 2, "expected a value"},
    {"[F: T]\nLeft = +5\n", 2, "expected a value"},
    {"[F: T]\nLeft = 10 px\n", 2, "unexpected text after the value"},
    {"[F: T]\nCaption = \"a\" \"b\"\n", 2, "unexpected text after the value"},
    {"[F: T]\nLeft = 2147483648\n", 2, "integer out of range"},
    {"[F: T]\nLeft = -2147483649\n", 2, "integer out of range"},
    {"[F: T]\nLeft = 99999999999999999999999\n", 2, "integer out of range"},
    {"[F: T]\nFont.Style = [fsBold\n", 2, "unterminated set"},
    {"[F: T]\nFont.Style = [fsBold fsItalic]\n", 2, "expected \",\" or \"]\""},
    {"[F: T]\nFont.Style = [fsBold,]\n", 2, "expected an identifier in the set"},
    {"[F: T]\nFont.Style = [1]\n", 2, "expected an identifier in the set"},
    {"[F: T]\r\nLeft = 1\r\n\r\nLeft = 2\r\n", 4, "Left is set twice"},
};

TEST(LayoutReader, MalformedTextNamesTheLineAndTheFault) {
  for (const TBadCase& bad : BadText)
    ExpectLayoutError(bad, [](const char* Text) { ReadLayout(Text); });
}

// ---------------------------------------------------------------------------------------
// Binding a layout to a form.

// A form with a field of each class and a handler for each event.
class TTestForm : public TForm {
 public:
  // LoadForm constructs every form class with the owner alone, so this signature is required. The
  // using-declaration gives FitToScreen public access, which lets a test fit a form without
  // creating its window.
  explicit TTestForm(TComponent* Owner) : TForm(Owner) {}
  using TForm::FitToScreen;

  // Null until a layout is loaded, which points each at the component of the same name. The
  // pointers do not own: the form is the components' owner, and they must not be used after it is
  // gone.
  TBevel* Frame = nullptr;
  TPaintBox* Box = nullptr;
  TLabel* Title = nullptr;
  TButton* Go = nullptr;

  // Each handler call: the handler and the sender.
  std::vector<std::pair<std::string, TObject*>> Calls;
  // Calls are kept in the order they happen and tests compare the whole vector, so an extra call,
  // a lost one or a wrong sender all fail.
  void FormCreate(TObject* Sender) { Calls.emplace_back("FormCreate", Sender); }
  void BoxPaint(TObject* Sender) { Calls.emplace_back("BoxPaint", Sender); }
  void GoClick(TObject* Sender) { Calls.emplace_back("GoClick", Sender); }

  // Maps the names used in layout text to members: object names to fields, and values such as
  // GoClick to handlers. The string given to For is the class name that the layout's first object
  // must carry. The table is built on the first call and shared by all forms of the class, so it
  // holds member pointers and nothing of a particular form.
  static const TFormBindings& Bindings() {
    static const TFormBindings table = TFormBindings::For<TTestForm>("TTestForm")
                                           .Field("Frame", &TTestForm::Frame)
                                           .Field("Box", &TTestForm::Box)
                                           .Field("Title", &TTestForm::Title)
                                           .Field("Go", &TTestForm::Go)
                                           .Handler("FormCreate", &TTestForm::FormCreate)
                                           .Handler("BoxPaint", &TTestForm::BoxPaint)
                                           .Handler("GoClick", &TTestForm::GoClick);
    return table;
  }
};

// A form with one field, for layouts that go wrong.
class TSmallForm : public TForm {
 public:
  explicit TSmallForm(TComponent* Owner) : TForm(Owner) {}
  // Every field in the bindings needs an object in the layout, which is why the bad layouts below
  // carry a Go button unless its absence or its class is the point.
  TButton* Go = nullptr;
  // Does nothing, as the tests that use this form only check whether the name Clicked is accepted.
  void Clicked(TObject*) {}

  static const TFormBindings& Bindings() {
    static const TFormBindings table = TFormBindings::For<TSmallForm>("TSmallForm")
                                           .Field("Go", &TSmallForm::Go)
                                           .Handler("Clicked", &TSmallForm::Clicked);
    return table;
  }
};

// The engine the application's forms measure their text with.
TFontEngine& Fonts() {
  // Needs the application to exist, so call it only after testing::HeadlessDisplay() has run.
  return Application->Display().Fonts();
}

// Makes a form of class T and loads Text into it with T's own bindings. If loading throws, the
// unique_ptr destroys the half-loaded form and the exception goes on to the caller, which the
// error tests rely on.
template <class T>
std::unique_ptr<T> LoadForm(std::string_view Text) {
  testing::HeadlessDisplay();  // the application every form needs
  auto form = std::make_unique<T>(Application);
  // Loading neither fits the form to the screen nor fires OnCreate. Tests can thus look at the
  // values exactly as the layout gives them, and call FitToScreen or AfterConstruction themselves
  // when they need more.
  form->LoadLayout(Text, T::Bindings());
  return form;
}

// Several choices here matter to the tests. Its 144 pixels per inch differ from the display's 96,
// so scaling during the load would show. Box gives its edges in reverse order, Spare has no field
// in the form and leaves Style unset, and the form's own Left and Top differ from those of every
// control, so that a test can drop them by their text.
const char* const TestLayout =
    "[TestForm: TTestForm]\n"
    "Left = 212\n"
    "Top = -3\n"
    "ClientWidth = 300\n"
    "ClientHeight = 200\n"
    "BorderStyle = bsDialog\n"
    "Caption = \"A test\"\n"
    "Color = clWhite\n"
    "Font.Charset = DEFAULT_CHARSET\n"
    "Font.Color = 255\n"
    "Font.Height = -12\n"
    "Font.Name = \"DejaVu Sans\"\n"
    "Font.Style = [fsItalic, fsBold]\n"
    "Position = poDesigned\n"
    "OnCreate = FormCreate\n"
    "PixelsPerInch = 144\n"
    "TextHeight = 20\n"
    "\n"
    "[Frame: TBevel]\n"
    "Left = 4\n"
    "Top = 6\n"
    "Width = 100\n"
    "Height = 50\n"
    "Style = bsRaised\n"
    "[Box: TPaintBox]\n"
    "Height = 40\n"
    "Width = 90\n"
    "Top = 7\n"
    "Left = 5\n"
    "OnPaint = BoxPaint\n"
    "[Spare: TBevel]\n"
    "Shape = bsBox\n"
    "Enabled = False\n"
    "[Title: TLabel]\n"
    "Left = 4\n"
    "Top = 1\n"
    "Caption = \"Numbers\"\n"
    "[Go: TButton]\n"
    "Left = 10\n"
    "Top = 60\n"
    "Width = 80\n"
    "Height = 25\n"
    "Caption = \"Go\"\n"
    "TabOrder = 3\n"
    "OnClick = GoClick\n";

TEST(FormLayout, SetsTheFormsOwnProperties) {
  const auto form = LoadForm<TTestForm>(TestLayout);
  EXPECT_EQ(form->Name, "TestForm");
  EXPECT_EQ(form->ClientWidth, 300);
  EXPECT_EQ(form->ClientHeight, 200);
  EXPECT_EQ(form->Caption, "A test");
  EXPECT_EQ(form->Color, clWhite);
  EXPECT_EQ(form->Font.Color, TColor{0x0000FF});
  EXPECT_EQ(form->Font.Height, -12);
  EXPECT_EQ(form->Font.Name, "DejaVu Sans");
  EXPECT_EQ(form->Font.Style, uint32_t{fsBold | fsItalic});
  // The designed density and text height must survive the load unchanged, because fitting later
  // takes its scale from them.
  EXPECT_EQ(form->PixelsPerInch, 144);
  EXPECT_EQ(form->TextHeight, 20);
}

// The window's designed place and frame and the bevel's shape drive nothing: a layout that
// gives them loads to the same form as one that leaves them out.
TEST(FormLayout, PropertiesThatDriveNothingLoadAndChangeNothing) {
  std::string without;
  std::istringstream lines(TestLayout);
  for (std::string line; std::getline(lines, line);) {
    // Left and Top are matched with their values so that only the form's own lines go; matching
    // "Left" alone would also strip the controls' positions and make the two forms differ.
    const bool dropped = line.starts_with("Left = 212") || line.starts_with("Top = -3") ||
                         line.starts_with("BorderStyle") || line.starts_with("Position") ||
                         line.starts_with("Shape");
    if (!dropped) without += line + "\n";
  }
  // The five dropped lines come to 79 characters with their newlines. A difference of 60 or less
  // means that some prefixes no longer match TestLayout, and the comparison below would then prove
  // little.
  ASSERT_LT(without.size() + 60, std::string(TestLayout).size()) << "the lines were found";
  const auto given = LoadForm<TTestForm>(TestLayout);
  const auto left = LoadForm<TTestForm>(without.c_str());
  EXPECT_EQ(given->Caption, left->Caption);
  EXPECT_EQ(given->ClientWidth, left->ClientWidth);
  EXPECT_EQ(given->ClientHeight, left->ClientHeight);
  EXPECT_EQ(given->Color, left->Color);
  EXPECT_EQ(given->Font, left->Font);
  EXPECT_EQ(given->PixelsPerInch, left->PixelsPerInch);
  // Must be an ASSERT: the loop indexes both lists by the first one's size.
  ASSERT_EQ(given->Controls().size(), left->Controls().size());
  for (size_t i = 0; i < given->Controls().size(); ++i) {
    EXPECT_EQ(given->Controls()[i]->BoundsRect(), left->Controls()[i]->BoundsRect()) << i;
    EXPECT_EQ(given->Controls()[i]->Enabled(), left->Controls()[i]->Enabled()) << i;
  }
  EXPECT_EQ(given->Frame->Style, left->Frame->Style);
}

TEST(FormLayout, MakesTheComponentsInOrderOwnedAndParentedByTheForm) {
  const auto form = LoadForm<TTestForm>(TestLayout);
  // This is the order of the blocks in the text. Spare sits in the middle although no field is
  // bound to it, so the list cannot have been built from the bindings alone.
  const std::vector<std::string> names = {"Frame", "Box", "Spare", "Title", "Go"};
  ASSERT_EQ(form->Components().size(), names.size());
  ASSERT_EQ(form->Controls().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    TComponent* component = form->Components()[i];
    EXPECT_EQ(component->Name, names[i]);
    EXPECT_EQ(component->Owner(), form.get());
    // Owner and parent are separate relations, held in separate lists. The form plays both parts,
    // and both lists must keep the same order.
    EXPECT_EQ(form->Controls()[i], component);
    EXPECT_EQ(form->Controls()[i]->Parent(), form.get());
  }
  // The fields hold the components of their names; Spare has no field.
  EXPECT_EQ(form->Frame, form->Components()[0]);
  EXPECT_EQ(form->Box, form->Components()[1]);
  EXPECT_EQ(form->Title, form->Components()[3]);
  EXPECT_EQ(form->Go, form->Components()[4]);
}

TEST(FormLayout, SetsTheControlsProperties) {
  const auto form = LoadForm<TTestForm>(TestLayout);
  // RectOfSize takes left, top, width and height, matching the four layout properties.
  EXPECT_EQ(form->Frame->BoundsRect(), RectOfSize(4, 6, 100, 50));
  // Edges given in any order keep the sizes already set.
  EXPECT_EQ(form->Box->BoundsRect(), RectOfSize(5, 7, 90, 40));
  EXPECT_EQ(form->Go->BoundsRect(), RectOfSize(10, 60, 80, 25));
  EXPECT_EQ(form->Frame->Style, TBevelStyle::bsRaised);
  // With no field to reach it by, Spare is found by its position in the list, and the cast also
  // checks that a TBevel was made.
  const auto* spare = dynamic_cast<TBevel*>(form->Components()[2]);
  ASSERT_NE(spare, nullptr);
  // The layout sets no Style for Spare, so this is the default that loading must leave alone.
  EXPECT_EQ(spare->Style, TBevelStyle::bsLowered);
  EXPECT_FALSE(spare->Enabled());
  EXPECT_TRUE(form->Go->Enabled());
  EXPECT_EQ(form->Title->Caption(), "Numbers");
  // Only the corner is checked, because the layout gives the label no size; that follows from its
  // caption and font.
  EXPECT_EQ(form->Title->Left(), 4);
  EXPECT_EQ(form->Title->Top(), 1);
  EXPECT_EQ(form->Go->Caption(), "Go");
  EXPECT_EQ(form->Go->TabOrder, 3);
}

TEST(FormLayout, EventsCallTheNamedHandlersOfTheirOwnForm) {
  // Two forms are loaded through the same bindings table, so a handler tied to the table or to the
  // wrong form would record its call in the other form's list.
  const auto first = LoadForm<TTestForm>(TestLayout);
  const auto second = LoadForm<TTestForm>(TestLayout);
  ASSERT_TRUE(first->OnCreate);
  first->OnCreate(first.get());
  // Box and Go pass themselves as the sender, not the form that owns them.
  first->Box->Paint();
  second->Go->Click();
  using TCalls = std::vector<std::pair<std::string, TObject*>>;
  EXPECT_EQ(first->Calls, (TCalls{{"FormCreate", first.get()}, {"BoxPaint", first->Box}}));
  EXPECT_EQ(second->Calls, (TCalls{{"GoClick", second->Go}}));
}

// A form draws through its application's display, so it can only be made by the application.
TEST(FormLayout, AFormWhoseOwnerIsNotTheApplicationIsRefused) {
  testing::HeadlessDisplay();
  // A component that belongs to the application but is not the application, so belonging to it
  // indirectly must not be enough.
  TComponent other(Application);
  // The cast gives both elements the type TComponent*; a bare nullptr beside &other would leave
  // the list without a single type to deduce.
  for (TComponent* owner : {static_cast<TComponent*>(nullptr), &other}) {
    EXPECT_THROW(TSmallForm form(owner), std::invalid_argument);
    // A refused form must not stay behind in its owner's list, where it would be a pointer to an
    // object that was never completed.
    EXPECT_EQ(other.Components().size(), 0u);
  }
  EXPECT_NO_THROW(TSmallForm form(Application));
}

TEST(FormLayout, BindingsOfAnotherFormClassAreRefused) {
  testing::HeadlessDisplay();
  TSmallForm form(Application);
  // The text agrees with the bindings; it is the form object that is of another class. That is a
  // mistake in the calling code and not in the layout, so no line is named and the exception is a
  // std::logic_error.
  EXPECT_THROW(form.LoadLayout("[F: TTestForm]\n", TTestForm::Bindings()), std::logic_error);
}

// Each line number shows where the binder puts the blame: a bad property at its own line, a bad
// object at its header, and something absent at 0, as no line could be named. The form's own name
// does not fill a field, so [Go: TSmallForm] still lacks its button, yet it does count as taken
// when a component reuses it. The colour 16777216 is 0x1000000, one above the largest 24-bit
// value. The last case is a reader error, which must come through loading unchanged.
const TBadCase BadBindings[] = {
    {"", 0, "the layout holds no form"},
    {"# only a comment\n", 0, "the layout holds no form"},
    {"[F: TTestForm]\n[Go: TButton]\n", 1,
     "the first object is the form, of class TSmallForm, not TTestForm"},
    {"[F: TSmallForm]\n[Go: TButton]\n[Edit1: TEdit]\n", 3, "unknown class TEdit"},
    {"[F: TSmallForm]\n[Go: TButton]\n[G: TSmallForm]\n", 3, "unknown class TSmallForm"},
    {"[F: TSmallForm]\nColour = clRed\n[Go: TButton]\n", 2,
     "unknown property Colour of TSmallForm"},
    {"[F: TSmallForm]\nWidth = 10\n[Go: TButton]\n", 2, "unknown property Width of TSmallForm"},
    {"[F: TSmallForm]\n[Go: TButton]\nOnPaint = Clicked\n", 3,
     "unknown property OnPaint of TButton"},
    {"[F: TSmallForm]\n[Go: TButton]\nStyle = bsRaised\n", 3, "unknown property Style of TButton"},
    {"[F: TSmallForm]\n[Go: TButton]\n[B: TPaintBox]\nCaption = \"x\"\n", 4,
     "unknown property Caption of TPaintBox"},
    {"[F: TSmallForm]\n[Go: TButton]\n[B: TBevel]\nOnClick = Clicked\n", 4,
     "unknown property OnClick of TBevel"},
    {"[F: TSmallForm]\n[Go: TLabel]\n", 2, "field Go of TSmallForm cannot hold a TLabel"},
    {"[F: TSmallForm]\n[Go: TButton]\nOnClick = GoClick\n", 3,
     "unknown handler GoClick for OnClick"},
    {"[F: TSmallForm]\nOnCreate = FormCreate\n[Go: TButton]\n", 2, "unknown handler FormCreate"},
    {"[F: TSmallForm]\n[Go: TButton]\nOnClick = \"Clicked\"\n", 3, "OnClick needs an identifier"},
    {"[F: TSmallForm]\n[Bevel1: TBevel]\n", 0, "no object for field Go of TSmallForm"},
    {"[Go: TSmallForm]\n", 0, "no object for field Go of TSmallForm"},
    {"[F: TSmallForm]\n[Go: TButton]\n[Go: TButton]\n", 3, "a second object named Go"},
    {"[F: TSmallForm]\n[F: TButton]\n[Go: TButton]\n", 2, "a second object named F"},
    {"[F: TSmallForm]\nLeft = \"10\"\n[Go: TButton]\n", 2, "Left needs an integer"},
    {"[F: TSmallForm]\nCaption = Go\n[Go: TButton]\n", 2, "Caption needs a string"},
    {"[F: TSmallForm]\nFont.Style = fsBold\n[Go: TButton]\n", 2, "Font.Style needs a set"},
    {"[F: TSmallForm]\nBorderStyle = bsSizeable\n[Go: TButton]\n", 2,
     "unknown value bsSizeable for BorderStyle"},
    {"[F: TSmallForm]\nPosition = poDefault\n[Go: TButton]\n", 2,
     "unknown value poDefault for Position"},
    {"[F: TSmallForm]\nFont.Style = [fsBold, fsShadow]\n[Go: TButton]\n", 2,
     "unknown value fsShadow for Font.Style"},
    {"[F: TSmallForm]\nFont.Charset = ANSI_CHARSET\n[Go: TButton]\n", 2,
     "unknown value ANSI_CHARSET for Font.Charset"},
    {"[F: TSmallForm]\nColor = clPink\n[Go: TButton]\n", 2, "unknown value clPink for Color"},
    {"[F: TSmallForm]\nFont.Color = 16777216\n[Go: TButton]\n", 2,
     "Font.Color is not an RGB value"},
    {"[F: TSmallForm]\nColor = -1\n[Go: TButton]\n", 2, "Color is not an RGB value"},
    {"[F: TSmallForm]\nPixelsPerInch = 0\n[Go: TButton]\n", 2, "PixelsPerInch must be positive"},
    {"[F: TSmallForm]\nTextHeight = -16\n[Go: TButton]\n", 2, "TextHeight must be positive"},
    {"[F: TSmallForm]\nClientWidth = -1\n[Go: TButton]\n", 2, "ClientWidth cannot be negative"},
    {"[F: TSmallForm]\n[Go: TButton]\nWidth = -1\n", 3, "Width cannot be negative"},
    {"[F: TSmallForm]\n[Go: TButton]\nEnabled = Yes\n", 3, "unknown value Yes for Enabled"},
    {"[F: TSmallForm]\n[Go: TButton]\n[B: TBevel]\nShape = bsFrame\n", 4,
     "unknown value bsFrame for Shape"},
    {"[F: TSmallForm]\n[Go: TButton]\n[B: TBevel]\nShape = 1\n", 4, "Shape needs an identifier"},
    {"[F: TSmallForm]\nTop = top\n[Go: TButton]\n", 2, "Top needs an integer"},
    {"[F: TSmallForm]\nPosition = \"poDesigned\"\n[Go: TButton]\n", 2,
     "Position needs an identifier"},
    {"[F: TSmallForm]\nBorderStyle = [bsDialog]\n[Go: TButton]\n", 2,
     "BorderStyle needs an identifier"},
    {"[F: TSmallForm]\n[Go: TButton]\nCaption = \"Go\n", 3, "unterminated string"},
};

TEST(FormLayout, LayoutsThatDoNotFitTheFormNameTheLineAndTheFault) {
  // Each case gets a new form, so nothing set before one error can affect the next.
  for (const TBadCase& bad : BadBindings)
    ExpectLayoutError(bad, [](const char* Text) { LoadForm<TSmallForm>(Text); });
}

// ---------------------------------------------------------------------------------------
// Scaling.

TEST(FormScaling, ScaleValueRoundsHalvesAwayFromZero) {
  struct TCase {
    int32_t Value, Num, Den, Expected;
  };
  // The result is Value * Num / Den, rounded to nearest. -14 * 96 / 120 is -11.2 and gives -11,
  // while -14 * 144 / 120 is -16.8 and gives -17. The halves 2.5, -2.5 and 3.5 go to 3, -3 and 4,
  // so negative values mirror positive ones. The last two rows have results that fit 32 bits but
  // products that do not, so the multiplication needs a wider type.
  const TCase cases[] = {
      {-14, 96, 120, -11},
      {-14, 144, 120, -17},
      {-14, 192, 120, -22},
      {-14, 120, 120, -14},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {7, 1, 2, 4},
      {-3, 1, 3, -1},
      {-2, 1, 3, -1},
      {1, 1, 3, 0},
      {0, 13, 16, 0},
      {2147483647, 3, 3, 2147483647},
      {-2147483647, 16, 16, -2147483647},
  };
  for (const auto& [value, num, den, expected] : cases)
    EXPECT_EQ(ScaleValue(value, num, den), expected) << value << " * " << num << " / " << den;
}

using testing::DesignLayout;
using testing::FittedLayouts;
using testing::TFittedLayout;

TEST(FormScaling, DesignLayoutAtEachDensity) {
  const TFittedLayout& design = DesignLayout();
  for (const TFittedLayout& fit : FittedLayouts()) {
    SCOPED_TRACE(fit.Density);
    // Two ratios are at work: the font height follows Density, and everything else follows
    // Measured. Using one ratio for both would not give the expected layouts.
    EXPECT_EQ(ScaleFontHeight(design.FontHeight, fit.Density, design.Density), fit.FontHeight);
    EXPECT_EQ(ScaleValue(design.Client.Width, fit.Measured, design.Measured), fit.Client.Width);
    EXPECT_EQ(ScaleValue(design.Client.Height, fit.Measured, design.Measured), fit.Client.Height);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ScaleRect(design.Panels[i], fit.Measured, design.Measured), fit.Panels[i]);
      // The 70 by 16 size only makes a rectangle to scale; just the corner is compared, since a
      // label takes its size from its caption.
      const TRect label = ScaleRect(RectOfSize(design.Labels[i].X, design.Labels[i].Y, 70, 16),
                                    fit.Measured, design.Measured);
      // The outer parentheses keep the commas inside the braces from being read as separators of
      // macro arguments.
      EXPECT_EQ((TPoint{label.Left, label.Top}), fit.Labels[i]);
    }
    EXPECT_EQ(ScaleRect(design.Button, fit.Measured, design.Measured), fit.Button);
  }
}

// The design layout as a layout for the test form, with the given design density, text
// height and font height.
std::string DesignLayout(int32_t Density, int32_t Text, int32_t Font) {
  // Without arguments this calls the function from the testing namespace, not this overload.
  const TFittedLayout& design = DesignLayout();
  std::string layout =
      "[TestForm: TTestForm]\nClientWidth = " + std::to_string(design.Client.Width) +
      "\nClientHeight = " + std::to_string(design.Client.Height) + "\n";
  layout += "Font.Name = \"MS Sans Serif\"\nFont.Height = " + std::to_string(Font) + "\n";
  layout += "PixelsPerInch = " + std::to_string(Density) + "\n";
  layout += "TextHeight = " + std::to_string(Text) + "\nOnCreate = FormCreate\n";
  // Appends one object's header and edges to layout. A property line belongs to the header above
  // it, so whatever is appended next becomes part of this block.
  const auto block = [&](const char* Name, const char* Kind, const TRect& R) {
    layout += std::string("[") + Name + ": " + Kind + "]\nLeft = " + std::to_string(R.Left) +
              "\nTop = " + std::to_string(R.Top) + "\nWidth = " + std::to_string(R.Width()) +
              "\nHeight = " + std::to_string(R.Height()) + "\n";
  };
  // Frame and Box share one rectangle, so a single expected panel serves both a bevel and a paint
  // box.
  block("Frame", "TBevel", design.Panels[0]);
  block("Box", "TPaintBox", design.Panels[0]);
  block("Title", "TLabel", RectOfSize(design.Labels[0].X, design.Labels[0].Y, 70, 16));
  // Has to follow the Title block directly; after the Go block it would become the button's
  // caption.
  layout += "Caption = \"Bubble Sort\"\n";
  block("Go", "TButton", design.Button);
  return layout;
}

// What fitting the design layout to the test display (96 pixels per inch) makes of it, with
// the font engine's real text heights: 13 pixels for a height of -11.
struct TScreenCase {
  // These three are the design values handed to DesignLayout; the remaining members are what the
  // form must hold after fitting.
  int32_t Density, Text, Font;
  int32_t FittedFont;
  TSize Client;
  TRect Panel;
  TPoint Label;
  TRect Button;
};

// Must stay above ScreenCases, which reads through this reference while it is being initialized:
// such initialization runs from top to bottom within a file.
const TFittedLayout& Fitted96 = testing::FittedLayoutAt(96);
// In the first case the font goes from -14 to -14 * 96 / 120 = -11.2, rounded to -11. Text of that
// height measures 13 pixels against the designed 16, which gives the 13 / 16 for the layout.
const TScreenCase ScreenCases[] = {
    // Designed at 120: the font follows the density, the layout the text height 13 / 16.
    {120, 16, -14, Fitted96.FontHeight, Fitted96.Client, Fitted96.Panels[0], Fitted96.Labels[0],
     Fitted96.Button},
    // Designed for this screen: nothing changes.
    {96, 13, -11, -11, DesignLayout().Client, DesignLayout().Panels[0], DesignLayout().Labels[0],
     DesignLayout().Button},
    // Same density, other text height: the font stays, the layout halves (13 / 26).
    {96, 26, -11, -11, {346, 182}, TRect{5, 15, 114, 158}, {5, 5}, TRect{296, 163, 342, 178}},
};

TEST(FormScaling, FitToScreenScalesTheFontThenTheLayout) {
  testing::HeadlessDisplay();
  // Every expected number assumes this density and this font's metrics, so the test stops here if
  // either differs instead of reporting a string of misleading mismatches.
  ASSERT_EQ(Application->Display().PixelsPerInch(), 96);
  ASSERT_EQ(Fonts().Measure({"MS Sans Serif", -11, 0}, "0").Height, 13)
      << "the metric-compatible font is missing";
  for (const TScreenCase& screen : ScreenCases) {
    SCOPED_TRACE(DesignLayout(screen.Density, screen.Text, screen.Font));
    const auto form = LoadForm<TTestForm>(DesignLayout(screen.Density, screen.Text, screen.Font));
    form->FitToScreen();
    EXPECT_EQ(form->Font.Height, screen.FittedFont);
    // Fitting also replaces the designed density and text height with the screen's, so in the
    // first case 120 becomes 96 and 16 becomes 13.
    EXPECT_EQ(form->PixelsPerInch, 96);
    EXPECT_EQ(form->TextHeight, 13);
    EXPECT_EQ((TSize{form->ClientWidth, form->ClientHeight}), screen.Client);
    EXPECT_EQ(form->Frame->BoundsRect(), screen.Panel);
    EXPECT_EQ(form->Box->BoundsRect(), screen.Panel);
    EXPECT_EQ(form->Go->BoundsRect(), screen.Button);
    // The label keeps its scaled corner and takes its caption's size in the fitted font.
    const TTextExtent caption = Fonts().Measure(form->Font, "Bubble Sort");
    EXPECT_EQ(form->Title->BoundsRect(),
              RectOfSize(screen.Label.X, screen.Label.Y, caption.Width, 13));
  }
}

// A screen density beyond those of real screens, from a mistyped setting, say, lays the form
// out for the nearest real one: at 6000 pixels per inch the window would be tens of thousands
// of pixels a side, more than an X server takes in one image.
TEST(FormScaling, ScreenDensityIsBoundedToThatOfRealScreens) {
  THeadlessDisplay& display = testing::HeadlessDisplay();
  // The display is shared with the other tests, which count on 96. A destructor puts it back even
  // when the test ends early through an exception.
  struct TRestore {
    THeadlessDisplay& Display;
    ~TRestore() { Display.SetPixelsPerInch(96); }
  } restore{display};
  // The density has to be set before fitting, which reads it from the display. It stays set
  // afterwards, so each call leaves its own value behind.
  const auto fittedAt = [&](int32_t Density) {
    display.SetPixelsPerInch(Density);
    auto form = LoadForm<TTestForm>(DesignLayout(120, 16, -14));
    form->FitToScreen();
    return form;
  };
  // The pairs close in on both limits: 71 is raised to 72 and 72 is kept, 480 is kept and 481 is
  // lowered to 480. Values between them pass through unchanged, and the largest int checks that
  // the bound is applied before any arithmetic could overflow.
  const struct {
    int32_t Screen;
    int32_t Layout;
  } cases[] = {{1, 72},     {5, 72},      {71, 72},       {72, 72},        {96, 96},
               {120, 120},  {479, 479},   {480, 480},     {481, 480},      {600, 480},
               {6000, 480}, {10000, 480}, {1 << 20, 480}, {INT32_MAX, 480}};
  for (const auto& [Screen, Layout] : cases) {
    SCOPED_TRACE(Screen);
    EXPECT_EQ(LayoutDensity(Screen), Layout);
    // The bounded density gives the reference form. Comparing it with a form fitted at the raw
    // density shows that FitToScreen applies the limit itself, which the LayoutDensity check alone
    // would not.
    const auto wanted = fittedAt(Layout);
    const auto fitted = fittedAt(Screen);
    EXPECT_EQ(fitted->PixelsPerInch, Layout);
    EXPECT_EQ(fitted->Font.Height, wanted->Font.Height);
    EXPECT_EQ(fitted->TextHeight, wanted->TextHeight);
    EXPECT_EQ((TSize{fitted->ClientWidth, fitted->ClientHeight}),
              (TSize{wanted->ClientWidth, wanted->ClientHeight}));
    EXPECT_EQ(fitted->Go->BoundsRect(), wanted->Go->BoundsRect());
    EXPECT_EQ(fitted->Title->BoundsRect(), wanted->Title->BoundsRect());
  }
  // The largest layout stays within five times the one for 96 pixels per inch a side.
  const auto largest = fittedAt(INT32_MAX);
  const TSize common = testing::FittedLayoutAt(96).Client;
  // The top density of 480 is five times 96. The extra 5 pixels are room for rounding: half a
  // pixel lost in the size at 96 grows to 2.5 when multiplied by five.
  EXPECT_LE(largest->ClientWidth, 5 * common.Width + 5);
  EXPECT_LE(largest->ClientHeight, 5 * common.Height + 5);
}

TEST(FormScaling, TheWindowIsMadeAtTheFittedSize) {
  THeadlessDisplay& display = testing::HeadlessDisplay();
  const auto form = LoadForm<TTestForm>(DesignLayout(120, 16, -14));
  // FitToScreen is not called here, so AfterConstruction has to fit the form before it asks the
  // display for a window; otherwise the window would get the designed size.
  form->AfterConstruction();
  const TSize client = testing::FittedLayoutAt(96).Client;
  EXPECT_EQ(display.Params().ClientWidth, client.Width);
  EXPECT_EQ(display.Params().ClientHeight, client.Height);
  // The drawing surface must match the window's client area exactly and start at the origin.
  EXPECT_EQ(form->Surface().Bounds(), (TRect{0, 0, client.Width, client.Height}));
  using TCalls = std::vector<std::pair<std::string, TObject*>>;
  // OnCreate fires once in the whole sequence, with the form itself as sender.
  EXPECT_EQ(form->Calls, (TCalls{{"FormCreate", form.get()}}));
}

}  // namespace
}  // namespace korvenel
