/*
 * Picks one monitor's bounds by falling back from primary to pointer to first, then trims them to
 * the usable area.
 */
#include "platform/forms/Placement.h"

#include <algorithm>

namespace korvenel {

TRect ChosenMonitor(std::span<const TMonitor> Monitors, TPoint Pointer, const TRect& Screen) {
  if (Monitors.empty()) return Screen;
  const auto primary = std::find_if(Monitors.begin(), Monitors.end(),
                                    [](const TMonitor& Monitor) { return Monitor.Primary; });
  if (primary != Monitors.end()) return primary->Bounds;
  const auto pointed = std::find_if(Monitors.begin(), Monitors.end(), [&](const TMonitor& Monitor) {
    return Monitor.Bounds.Contains(Pointer);
  });
  return pointed != Monitors.end() ? pointed->Bounds : Monitors.front().Bounds;
}

TRect WorkAreaOn(const TRect& Monitor, const std::optional<TRect>& WorkArea) {
  if (!WorkArea) return Monitor;
  const TRect usable = Monitor.Intersect(*WorkArea);
  // A work area of 0 to 1920 across misses a monitor spanning 1920 to 3840, so the whole monitor
  // is used.
  return usable.IsEmpty() ? Monitor : usable;
}

}  // namespace korvenel
