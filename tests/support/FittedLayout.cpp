/*
 * Turns the layout text built into the program into rows, once, on first use, and hands out
 * references to them. ReadLayouts opens a row at each bracketed density and passes the field lines
 * below it to SetField, whose returned bits are gathered to show that no field is missing.
 * Malformed text ends in Fail, which aborts, so callers get only complete rows.
 */
#include "tests/support/FittedLayout.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/EmbeddedFile.h"

namespace korvenel {
KORVENEL_EMBEDDED_FILE(FittedLayoutsText)
}

namespace korvenel::testing {
namespace {

constexpr const char* LayoutsFile = "tests/data/fitted_layouts.ini";

[[noreturn]] void Fail(int Line, const std::string& What) {
  std::fprintf(stderr, "%s:%d: %s\n", LayoutsFile, Line, What.c_str());
  std::abort();
}

std::string_view Trimmed(std::string_view Text) {
  const size_t first = Text.find_first_not_of(" \t\r");
  // Blank text leaves here, so the subtraction below works on two real positions.
  if (first == std::string_view::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t\r") - first + 1);
}

// The whole numbers of Text, which separates them by spaces and commas.
std::vector<int32_t> Numbers(std::string_view Text, int Line) {
  std::vector<int32_t> numbers;
  // strtol needs a terminated string; Text is a view into the whole file and would let it read on
  // into the next line.
  const std::string text(Text);
  const char* at = text.c_str();
  for (;;) {
    while (*at == ' ' || *at == '\t' || *at == ',')
      ++at;
    if (*at == '\0') return numbers;
    char* end = nullptr;
    const long value = std::strtol(at, &end, 10);
    // strtol stops at the first character it cannot use, so "12x" yields 12 and then fails here on
    // "x".
    if (end == at) Fail(Line, "not a number: " + std::string(at));
    numbers.push_back(static_cast<int32_t>(value));
    at = end;
  }
}

// Four numbers from First on: left, top, width and height, not the right and bottom edges. The
// caller has checked that they exist.
TRect RectAt(const std::vector<int32_t>& Numbers, size_t First) {
  return RectOfSize(Numbers[First], Numbers[First + 1], Numbers[First + 2], Numbers[First + 3]);
}

// Sets the field Key names from Value; returns the bit that marks the field as given.
unsigned SetField(TFittedLayout& Row, std::string_view Key, std::string_view Value, int Line) {
  const std::vector<int32_t> numbers = Numbers(Value, Line);
  // Must run before numbers is indexed, which has no bounds check of its own.
  const auto expect = [&](size_t Count) {
    if (numbers.size() != Count)
      Fail(Line, std::string(Key) + " takes " + std::to_string(Count) + " numbers, not " +
                     std::to_string(numbers.size()));
  };
  if (Key == "TextHeight") {
    expect(1);
    Row.Measured = numbers[0];
    return 1u;
  }
  if (Key == "FontHeight") {
    expect(1);
    Row.FontHeight = numbers[0];
    return 2u;
  }
  if (Key == "Client") {
    expect(2);
    Row.Client = {numbers[0], numbers[1]};
    return 4u;
  }
  if (Key == "Panels") {
    expect(12);
    // Each panel takes four numbers in turn: panel 2 reads those at 8 to 11.
    for (size_t i = 0; i < 3; ++i)
      Row.Panels[i] = RectAt(numbers, 4 * i);
    return 8u;
  }
  if (Key == "Labels") {
    expect(6);
    for (size_t i = 0; i < 3; ++i)
      Row.Labels[i] = {numbers[2 * i], numbers[2 * i + 1]};
    return 16u;
  }
  if (Key == "Button") {
    expect(4);
    Row.Button = RectAt(numbers, 0);
    return 32u;
  }
  Fail(Line, "unknown key " + std::string(Key));
}

// The sum of SetField's bits, 1 + 2 + 4 + 8 + 16 + 32; a new field needs its own bit here too.
constexpr unsigned AllFields = 63u;

std::vector<TFittedLayout> ReadLayouts(std::string_view Text) {
  std::vector<TFittedLayout> rows;
  // Starts full, so that the first section passes finishRow with no row before it.
  unsigned given = AllFields;
  int line = 0;
  const auto finishRow = [&] {
    // The line named is that of the next section's header, or the last line read, not that of the
    // incomplete section.
    if (given != AllFields) Fail(line, "the section before lacks a field");
  };
  while (!Text.empty()) {
    ++line;
    const size_t end = Text.find('\n');
    const std::string_view content = Trimmed(Text.substr(0, end));
    // A last line without a newline leaves Text empty, which ends the loop.
    Text = end == std::string_view::npos ? std::string_view{} : Text.substr(end + 1);
    if (content.empty() || content.front() == '#') continue;
    if (content.front() == '[' && content.back() == ']') {
      finishRow();
      const std::vector<int32_t> density = Numbers(content.substr(1, content.size() - 2), line);
      if (density.size() != 1) Fail(line, "a section is named by its density");
      rows.push_back({});
      rows.back().Density = density[0];
      given = 0;
      continue;
    }
    const size_t equals = content.find('=');
    // A field before the first section is refused, since rows.back() needs a row.
    if (equals == std::string_view::npos || rows.empty())
      Fail(line, "neither a section nor a field");
    given |=
        SetField(rows.back(), Trimmed(content.substr(0, equals)), content.substr(equals + 1), line);
  }
  finishRow();
  if (rows.empty()) Fail(line, "no rows");
  return rows;
}

}  // namespace

const std::vector<TFittedLayout>& FittedLayouts() {
  static const std::vector<TFittedLayout> rows = [] {
    const auto bytes = FittedLayoutsTextBytes();
    return ReadLayouts({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }();
  return rows;
}

const TFittedLayout& DesignLayout() {
  return FittedLayouts().front();
}

const TFittedLayout& FittedLayoutAt(int32_t Density) {
  for (const TFittedLayout& layout : FittedLayouts())
    if (layout.Density == Density) return layout;
  std::fprintf(stderr, "%s: no row for %d pixels per inch\n", LayoutsFile, Density);
  std::abort();
}

}  // namespace korvenel::testing
