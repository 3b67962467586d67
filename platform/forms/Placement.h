#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/graphics/Types.h"

namespace korvenel {

// Where the one window appears: the rules every display backend follows once it knows the
// monitors, the pointer and the window manager's work area, in screen coordinates.

struct TMonitor {
  TRect Bounds;
  bool Primary = false;
};

// The monitor a window is shown on: the primary one; when none is primary, the one under
// Pointer; when the pointer is on none of them, the first. A screen without monitors (a server
// that does not tell) is one monitor, Screen.
TRect ChosenMonitor(std::span<const TMonitor> Monitors, TPoint Pointer, const TRect& Screen);

// The part of Monitor that windows may cover: the window manager's work area cut to the
// monitor. Window managers publish one work area for the whole screen, which spans every
// monitor, so on its own it is no place to centre on. Without a work area, or when it leaves
// nothing of the monitor, the whole monitor.
TRect WorkAreaOn(const TRect& Monitor, const std::optional<TRect>& WorkArea);

// Centres a window of WindowSize in Area: (area width - window width) div 2 from the area's
// left edge, the top likewise. A window larger than the area starts at the area's edge, so
// that its top-left corner (the title bar and the first panel) stays where it can be seen.
inline TPoint CenteredOrigin(const TRect& Area, TSize WindowSize) {
  return {Area.Left + std::max<int32_t>(0, (Area.Width() - WindowSize.Width) / 2),
          Area.Top + std::max<int32_t>(0, (Area.Height() - WindowSize.Height) / 2)};
}

// Centres a window of WindowSize on a screen of ScreenSize, never above or left of the origin.
inline TPoint CenteredOrigin(TSize ScreenSize, TSize WindowSize) {
  return CenteredOrigin(TRect{0, 0, ScreenSize.Width, ScreenSize.Height}, WindowSize);
}

}  // namespace korvenel
