#pragma once

// The Windows API as the Win32 backend uses it. Only files in this folder (and the backend's
// own tests) include it; the rest of the program never sees a Windows header.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// <windows.h> turns these names into their A or W variants, which would rename the class
// layer's methods of the same names; the backend calls the W functions by their full names.
#undef CreateWindow
#undef TextOut

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/Icon.h"

namespace korvenel {

// UTF-8 to the UTF-16 that the W functions take.
std::wstring Widen(std::string_view Text);
// The UTF-16 that the W functions give to UTF-8; what is not UTF-16 (a lone surrogate, which
// a file name may hold) becomes U+FFFD.
std::string Narrow(std::wstring_view Text);

// The header of a top-down 32-bit DIB of Width by Height: a row of the surface's 0x00RRGGBB
// pixels is, byte by byte, such a DIB's blue, green, red, unused.
BITMAPINFO TopDownDib(int32_t Width, int32_t Height);

// An icon of Image, which its owner destroys with DestroyIcon; null when the image is empty or
// the system refuses. Its colour bitmap keeps the alpha, and its mask marks the pixels whose
// alpha is 0, for what draws icons without alpha.
HICON CreateIconFromImage(const TIconImage& Image);

// The system's message for an error code from GetLastError, in English where it has one.
std::string SystemErrorText(DWORD Code);

}  // namespace korvenel
