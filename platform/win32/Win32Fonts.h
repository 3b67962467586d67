#pragma once

#include <memory>

#include "platform/graphics/Font.h"

namespace korvenel {

// Text through GDI, in the system's fonts. The Win32 display makes one for its window; the
// backend's tests make their own.
std::unique_ptr<TFontEngine> MakeGdiFonts();

}  // namespace korvenel
