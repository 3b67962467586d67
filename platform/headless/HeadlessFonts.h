#pragma once

#include <memory>

#include "platform/graphics/Font.h"

namespace korvenel {

// The in-memory display's own text: every character but the space a solid box, the same on
// every machine, so that tests of layout and drawing need no installed font. Its cells have
// the heights of Arial's proportions, those of the fonts the window was designed with, so a
// layout fits exactly as it does on a screen: "0" is 13 pixels high at Height -11 and 16 at
// -14. Every character advances as far as an Arial digit; the style changes nothing.
std::unique_ptr<TFontEngine> MakeBoxFonts();

}  // namespace korvenel
