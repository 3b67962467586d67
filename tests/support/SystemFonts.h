#pragma once

#include <memory>

#include "platform/graphics/Font.h"

namespace korvenel::testing {

// The font engine of the system the tests run on, as its display draws with: FreeType and
// fontconfig on Linux, GDI on Windows. For the in-memory display of tests whose captions are
// checked against real glyphs, or whose layout is fitted to real text.
std::unique_ptr<TFontEngine> MakeSystemFonts();

}  // namespace korvenel::testing
