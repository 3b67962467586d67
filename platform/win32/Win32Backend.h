#pragma once

#include <memory>
#include <string>

#include "platform/forms/Display.h"

namespace korvenel {

// What the backend chooser (platform/system) and the tests take from the Win32 backend,
// without any Windows header: the display of the desktop, which draws text through GDI. On
// failure null, with Error saying why.
std::unique_ptr<TDisplay> OpenWin32Display(std::string& Error);

// The program file's path in UTF-8, from the system's wide name for it: main's arguments come
// in the ANSI code page, which cannot spell every file name. Empty when the system cannot
// tell.
std::string Win32ProgramPath();

// Shows Message in an error box captioned Title and returns once the user has closed it; false
// when no box could be shown (there is no desktop). A program started from Explorer has no
// console, so a fatal error written to standard error alone is never seen.
bool ShowWin32ErrorBox(const std::string& Title, const std::string& Message);

}  // namespace korvenel
