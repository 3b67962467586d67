#pragma once

#include <memory>
#include <string>

#include "platform/forms/Display.h"

namespace korvenel {

// What the backend chooser (platform/system) and the tests take from the X11 backend, without
// any Xlib header: the display that DISPLAY names, which draws text through FreeType. On
// failure null, with Error holding the line to print, which names the display tried.
std::unique_ptr<TDisplay> OpenX11Display(std::string& Error);

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, as some launchers
// leave them. Called first in main, before anything opens a file: the X connection would
// otherwise take the lowest free number, and the first line any library writes to standard
// error (fontconfig's warnings, Xlib's) would go into the X protocol stream, which the server
// then reads as garbage.
void OpenClosedStandardStreams();

}  // namespace korvenel
