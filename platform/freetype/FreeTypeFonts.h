#pragma once

#include <memory>

#include "platform/graphics/Font.h"

namespace korvenel {

// Text through FreeType, with fontconfig finding the fonts: an engine over the configuration
// that the environment selects at the moment of the call (FONTCONFIG_FILE included). It uses
// no windowing system: a Unix display (X11's) makes one for its windows, and tests make others
// to try configurations side by side.
// Where fontconfig finds no font file that FreeType opens (an empty or broken configuration, a
// cache naming deleted files, no file descriptors left), it draws in the built-in face
// (platform/graphics/BuiltinFace.h) and says so once on standard error.
std::unique_ptr<TFontEngine> MakeFreeTypeFonts();

}  // namespace korvenel
