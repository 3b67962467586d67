#pragma once

#include <memory>

#include "platform/graphics/Font.h"

namespace korvenel::testing {

// The font engine of the system the tests run on, as its display draws with: FreeType and
// fontconfig on Linux, GDI on Windows. For the in-memory display of tests whose captions are
// checked against real glyphs, or whose layout is fitted to real text.
std::unique_ptr<TFontEngine> MakeSystemFonts();

// The same, for a display that is never destroyed (the one application of a test program that
// may end with workers still blocked): a handle on one engine of the program's, which the
// program releases at its exit, with all that fontconfig holds for it, while the display keeps
// the handle. Nothing may draw with it after main returns.
std::unique_ptr<TFontEngine> ProgramSystemFonts();

}  // namespace korvenel::testing
