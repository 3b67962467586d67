#pragma once

#include <memory>

#include "platform/graphics/Font.h"

namespace korvenel {

// A font engine of its own, over the font configuration that the environment selects at the
// moment of the call (FONTCONFIG_FILE included). Fonts() holds one such engine, made on first
// use; further ones serve to try other configurations side by side.
std::unique_ptr<TFontEngine> MakeFreeTypeFonts();

}  // namespace korvenel
