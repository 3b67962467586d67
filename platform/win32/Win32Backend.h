#pragma once

#include <memory>
#include <string>

#include "platform/forms/Display.h"

namespace korvenel {

// What the backend chooser (platform/system) and the tests take from the Win32 backend,
// without any Windows header: the display of the desktop, which draws text through GDI. On
// failure null, with Error saying why. Opening it, whether it opens or not, makes a fatal error
// (ShowFatalError) show in an error box as well: a program started from Explorer has no
// console, so a line on standard error alone is never seen.
std::unique_ptr<TDisplay> OpenWin32Display(std::string& Error);

// The program file's path in UTF-8, from the system's wide name for it: main's arguments come
// in the ANSI code page, which cannot spell every file name. Empty when the system cannot
// tell.
std::string Win32ProgramPath();

}  // namespace korvenel
