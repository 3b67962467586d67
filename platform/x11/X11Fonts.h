#pragma once

#include <memory>

#include "platform/graphics/Font.h"

namespace korvenel {

// Text through FreeType, with fontconfig finding the fonts: an engine over the configuration
// that the environment selects at the moment of the call (FONTCONFIG_FILE included). The X11
// display makes one for its windows; tests make others to try configurations side by side.
std::unique_ptr<TFontEngine> MakeFreeTypeFonts();

}  // namespace korvenel
