#pragma once

#include <memory>

#include "platform/graphics/Font.h"

namespace korvenel {

// Text drawn by the browser: each glyph is drawn once into an OffscreenCanvas of the program's
// thread, read back as coverage and blended into the surface, in the cell the face's ascent
// and descent give (FontMetrics.h) and with whole-pixel advances, as the desktop engines
// place text. The faces are asked for as the FreeType engine asks fontconfig (FamiliesFor).
// Where the thread has no OffscreenCanvas (node), it draws in the built-in face
// (BuiltinFace.h) and says so once on standard error.
std::unique_ptr<TFontEngine> MakeWebFonts();

}  // namespace korvenel
