#pragma once

// Every source of the X11 display includes Xlib through this header, and only through it.
// Xlib names its event types and its null resource with macros (Expose, FocusIn, FocusOut,
// None), which would rewrite the same names in our own enumerations. They are kept here as
// constants and the macros are removed.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace korvenel {

constexpr int EvExpose = Expose;
constexpr int EvFocusIn = FocusIn;
constexpr int EvFocusOut = FocusOut;
constexpr unsigned long NoResource = None;

}  // namespace korvenel

#undef Expose
#undef FocusIn
#undef FocusOut
#undef None
