#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvenel {

// A layout is plain text, one object a block:
//
//   # The form itself comes first.
//   [MainForm: TMainForm]
//   Caption = "Sorting"
//   Font.Height = -14
//   Font.Style = [fsBold]
//   OnCreate = FormCreate
//
//   [StartBtn: TButton]
//   Left = 591
//
// A property's name may be dotted; its value is an integer, an identifier, a double-quoted
// string (with \" and \\ as the only escapes) or a set of identifiers in brackets. A line
// whose first character other than a blank is '#' is a comment; blank lines are ignored.

// What went wrong in a layout, and on which line (counted from 1; 0 for the
// layout as a whole).
class TLayoutError : public std::runtime_error {
 public:
  TLayoutError(int Line, const std::string& Message);
  int Line() const { return FLine; }

 private:
  int FLine;
};

enum class TLayoutValueKind { Integer, Identifier, String, Set };

struct TLayoutValue {
  TLayoutValueKind Kind = TLayoutValueKind::Integer;
  int32_t Integer = 0;             // an integer's value
  std::string Text;                // an identifier, or a string without its quotes and escapes
  std::vector<std::string> Items;  // a set's identifiers, in the order written
  friend bool operator==(const TLayoutValue&, const TLayoutValue&) = default;
};

struct TLayoutProperty {
  std::string Name;
  TLayoutValue Value;
  int Line = 0;
  friend bool operator==(const TLayoutProperty&, const TLayoutProperty&) = default;
};

struct TLayoutObject {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<TLayoutProperty> Properties;
  friend bool operator==(const TLayoutObject&, const TLayoutObject&) = default;
};

// The objects of a layout in the order written; the first is the form. Throws
// TLayoutError at the first line that is not well formed.
std::vector<TLayoutObject> ReadLayout(std::string_view Text);

}  // namespace korvenel
