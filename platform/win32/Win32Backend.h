#pragma once

#include <memory>
#include <string>

#include "platform/forms/Display.h"

namespace korvenel {

// What a program takes from the Win32 backend, without any Windows header: the display of the
// desktop, which draws text through GDI. On failure null, with Error saying why.
std::unique_ptr<TDisplay> OpenWin32Display(std::string& Error);

}  // namespace korvenel
