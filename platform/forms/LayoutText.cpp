/*
 * Turns layout text into objects in one pass, line by line. ReadLayout cuts off each line and
 * gives it a fresh TLineScanner, whose first character other than a blank decides between comment,
 * header and property. A header opens a new object and a property joins the last one opened, so
 * order in the text is what ties them together. The first error ends the reading with a
 * TLayoutError, and no partial result is returned.
 */
#include "platform/forms/LayoutText.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace korvenel {

TLayoutError::TLayoutError(int Line, const std::string& Message)
    : std::runtime_error(Line > 0 ? "layout line " + std::to_string(Line) + ": " + Message
                                  : "layout: " + Message),
      FLine(Line) {}

namespace {

bool IsIdentifierStart(char C) {
  // The cast is needed because the character functions are undefined for negative values, which a
  // plain char may hold for bytes above 127.
  return std::isalpha(static_cast<unsigned char>(C)) || C == '_';
}
bool IsIdentifierChar(char C) {
  return IsIdentifierStart(C) || std::isdigit(static_cast<unsigned char>(C));
}
bool IsDigit(char C) {
  return std::isdigit(static_cast<unsigned char>(C)) != 0;
}

// Reads one line from left to right. Every failure throws with the line's number.
class TLineScanner {
 public:
  // The scanner keeps only a view, so the text must outlive it.
  TLineScanner(std::string_view Text, int Line) : FText(Text), FLine(Line) {}

  [[noreturn]] void Fail(const std::string& Message) const { throw TLayoutError(FLine, Message); }

  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t'))
      ++FPos;
  }
  bool AtEnd() const { return FPos >= FText.size(); }
  // The end reads as '\0', which no caller looks for, so the scanning loops stop there without a
  // bounds check of their own.
  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }

  bool Accept(char C) {
    if (Peek() != C) return false;
    ++FPos;
    return true;
  }

  // An identifier, or an empty string when none starts here.
  std::string Identifier() {
    if (!IsIdentifierStart(Peek())) return {};
    const size_t start = FPos;
    while (IsIdentifierChar(Peek()))
      ++FPos;
    return std::string(FText.substr(start, FPos - start));
  }

  // Identifiers joined by dots, or an empty string when none starts here.
  std::string DottedName() {
    std::string name = Identifier();
    while (!name.empty() && Peek() == '.') {
      ++FPos;
      const std::string part = Identifier();
      // A dot with no identifier after it voids the whole name, so "Font. = 1" is refused by
      // ReadProperty.
      if (part.empty()) return {};
      name += '.' + part;
    }
    return name;
  }

  // The first character alone settles the kind, and nothing is consumed before the choice.
  TLayoutValue Value() {
    const char c = Peek();
    if (c == '"') return String();
    if (c == '[') return Set();
    if (c == '-' || IsDigit(c)) return Integer();
    TLayoutValue value;
    value.Kind = TLayoutValueKind::Identifier;
    value.Text = Identifier();
    if (value.Text.empty()) Fail("expected a value");
    return value;
  }

 private:
  TLayoutValue Integer() {
    const bool negative = Accept('-');
    if (!IsDigit(Peek())) Fail("expected a value");
    int64_t magnitude = 0;
    while (IsDigit(Peek())) {
      magnitude = magnitude * 10 + (FText[FPos++] - '0');
      // The limit is 2147483648, one above the largest int32_t, so that -2147483648 can still be
      // read. Testing after each digit also keeps magnitude far from overflowing, however long the
      // number is.
      if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1)
        Fail("integer out of range");
    }
    const int64_t number = negative ? -magnitude : magnitude;
    // Only 2147483648 without a minus sign gets this far and is still too large.
    if (number > std::numeric_limits<int32_t>::max()) Fail("integer out of range");
    TLayoutValue value;
    value.Kind = TLayoutValueKind::Integer;
    value.Integer = static_cast<int32_t>(number);
    return value;
  }

  TLayoutValue String() {
    ++FPos;  // the opening quote
    TLayoutValue value;
    value.Kind = TLayoutValueKind::String;
    for (;;) {
      if (AtEnd()) Fail("unterminated string");
      const char c = FText[FPos++];
      if (c == '"') return value;
      if (c == '\\') {
        // A backslash that ends the line peeks as '\0' and so fails as an unknown escape.
        const char escaped = Peek();
        if (escaped != '"' && escaped != '\\') Fail("unknown escape in string");
        ++FPos;
        value.Text += escaped;
      } else {
        value.Text += c;
      }
    }
  }

  TLayoutValue Set() {
    ++FPos;  // the opening bracket
    TLayoutValue value;
    value.Kind = TLayoutValueKind::Set;
    SkipBlanks();
    // An empty set is accepted only here. After a comma the loop demands another identifier, so
    // "[fsBold, ]" fails.
    if (Accept(']')) return value;
    for (;;) {
      SkipBlanks();
      std::string item = Identifier();
      if (item.empty()) Fail("expected an identifier in the set");
      value.Items.push_back(std::move(item));
      SkipBlanks();
      if (Accept(']')) return value;
      if (!Accept(',')) Fail(AtEnd() ? "unterminated set" : "expected \",\" or \"]\" in the set");
    }
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine;
};

// "[Name: ClassName]"
TLayoutObject ReadHeader(TLineScanner& Scanner, int Line) {
  const char* const expected = "expected \"[Name: ClassName]\"";
  TLayoutObject object;
  object.Line = Line;
  // The result can be ignored because ReadLayout calls this only after seeing the bracket.
  Scanner.Accept('[');
  Scanner.SkipBlanks();
  object.Name = Scanner.Identifier();
  Scanner.SkipBlanks();
  if (object.Name.empty() || !Scanner.Accept(':')) Scanner.Fail(expected);
  Scanner.SkipBlanks();
  object.ClassName = Scanner.Identifier();
  Scanner.SkipBlanks();
  if (object.ClassName.empty() || !Scanner.Accept(']')) Scanner.Fail(expected);
  Scanner.SkipBlanks();
  if (!Scanner.AtEnd()) Scanner.Fail(expected);
  return object;
}

// "Name = value"
TLayoutProperty ReadProperty(TLineScanner& Scanner, int Line) {
  TLayoutProperty property;
  property.Line = Line;
  property.Name = Scanner.DottedName();
  Scanner.SkipBlanks();
  if (property.Name.empty() || !Scanner.Accept('=')) Scanner.Fail("expected \"Name = value\"");
  Scanner.SkipBlanks();
  property.Value = Scanner.Value();
  Scanner.SkipBlanks();
  if (!Scanner.AtEnd()) Scanner.Fail("unexpected text after the value");
  return property;
}

// Names are compared exactly, case included, and the error carries the line of the second setting.
void AddProperty(TLayoutObject& Object, TLayoutProperty Property) {
  const auto same = [&](const TLayoutProperty& Other) { return Other.Name == Property.Name; };
  if (std::any_of(Object.Properties.begin(), Object.Properties.end(), same))
    throw TLayoutError(Property.Line, Property.Name + " is set twice");
  Object.Properties.push_back(std::move(Property));
}

}  // namespace

std::vector<TLayoutObject> ReadLayout(std::string_view Text) {
  std::vector<TLayoutObject> objects;
  int line = 0;
  while (!Text.empty()) {
    ++line;
    // Without a newline find returns npos, which min turns into the rest of the text, so a last
    // line needs no line end.
    const size_t end = std::min(Text.find('\n'), Text.size());
    std::string_view content = Text.substr(0, end);
    Text.remove_prefix(std::min(end + 1, Text.size()));
    // Drops the carriage return of a Windows line end, which would otherwise count as text after
    // the value.
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);

    TLineScanner scanner(content, line);
    scanner.SkipBlanks();
    if (scanner.AtEnd() || scanner.Peek() == '#') continue;
    if (scanner.Peek() == '[') {
      objects.push_back(ReadHeader(scanner, line));
    } else {
      TLayoutProperty property = ReadProperty(scanner, line);
      // Tested after the property is read, so a malformed line reports its own error first.
      if (objects.empty()) scanner.Fail("property before the first \"[Name: ClassName]\"");
      AddProperty(objects.back(), std::move(property));
    }
  }
  return objects;
}

}  // namespace korvenel
