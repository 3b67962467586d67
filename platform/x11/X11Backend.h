#pragma once

#include <memory>
#include <string>

#include "platform/forms/Display.h"

namespace korvenel {

// What a program takes from the X11 backend, without any Xlib header: the display that
// DISPLAY names, which draws text through FreeType. On failure null, with Error holding the
// line to print, which names the display tried.
std::unique_ptr<TDisplay> OpenX11Display(std::string& Error);

}  // namespace korvenel
