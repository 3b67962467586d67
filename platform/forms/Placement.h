#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/graphics/Types.h"

namespace korvenel {

// Where the one window appears: the rules every display backend follows once it knows the
// monitors, the pointer and the window manager's work area, in screen coordinates. The window
// is centred on its monitor; the work area only bounds its top-left corner.

struct TMonitor {
  TRect Bounds;
  bool Primary = false;
};

// The monitor a window is shown on: the primary one; when none is primary, the one under
// Pointer; when the pointer is on none of them, the first. A screen without monitors (a server
// that does not tell) is one monitor, Screen.
TRect ChosenMonitor(std::span<const TMonitor> Monitors, TPoint Pointer, const TRect& Screen);

// The part of Monitor that panels and task bars leave free: the window manager's work area cut
// to the monitor. Window managers publish one work area for the whole screen, which spans every
// monitor. Without a work area, or when it leaves nothing of the monitor, the whole monitor.
TRect WorkAreaOn(const TRect& Monitor, const std::optional<TRect>& WorkArea);

// Centres a window of WindowSize in Area: (area width - window width) div 2 from the area's
// left edge, the top likewise. A window larger than the area starts at the area's edge.
inline TPoint CenteredOrigin(const TRect& Area, TSize WindowSize) {
  return {Area.Left + std::max<int32_t>(0, (Area.Width() - WindowSize.Width) / 2),
          Area.Top + std::max<int32_t>(0, (Area.Height() - WindowSize.Height) / 2)};
}

// Centres a window of WindowSize on a screen of ScreenSize, never above or left of the origin.
inline TPoint CenteredOrigin(TSize ScreenSize, TSize WindowSize) {
  return CenteredOrigin(TRect{0, 0, ScreenSize.Width, ScreenSize.Height}, WindowSize);
}

// The monitor a window is shown on and the part of it that panels and task bars leave free
// (WorkAreaOn), which lies within it.
struct TMonitorArea {
  TRect Bounds;
  TRect WorkArea;
};

// Where a window of WindowSize, frame included, goes: centred on the whole monitor, panels and
// task bars included (CenteredOrigin), but never left of or above the work area. A window
// larger than the monitor thus starts at the work area's left or top edge, and one nearly as
// large is pushed down or right just as far as a panel along the top or left edge needs: its
// title bar is never under the panel.
inline TPoint WindowOrigin(const TMonitorArea& Area, TSize WindowSize) {
  const TPoint centred = CenteredOrigin(Area.Bounds, WindowSize);
  return {std::max(centred.X, Area.WorkArea.Left), std::max(centred.Y, Area.WorkArea.Top)};
}

}  // namespace korvenel
