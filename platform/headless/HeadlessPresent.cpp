/*
 * Copies presented areas of a surface into the in-memory screen, counts them and, while recording,
 * keeps them until they are taken.
 */
#include "platform/headless/HeadlessDisplay.h"

#include <algorithm>
#include <thread>

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Presenting
// ---------------------------------------------------------------------------------------------

// The areas of one update reach the screen together: a slow display waits once for them.
void THeadlessDisplay::PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) {
  for (const TRect& whole : Areas) {
    // Clipped to both, since the two sizes may differ and Row checks no range.
    const TRect area = whole.Intersect(FScreen.Bounds()).Intersect(Surface.Bounds());
    for (int32_t y = area.Top; y < area.Bottom; ++y)
      std::copy(Surface.Row(y) + area.Left, Surface.Row(y) + area.Right,
                FScreen.Row(y) + area.Left);
    // An area clipped to nothing still counts, and is recorded as an empty rectangle.
    ++FPresentCount;
    if (FRecording) FPresented.push_back(area);
  }
  ++FUpdateCount;
  if (FPresentDelay.count() > 0) std::this_thread::sleep_for(FPresentDelay);
}

std::vector<TRect> THeadlessDisplay::TakePresented() {
  std::vector<TRect> presented;
  // The swap leaves FPresented empty for the next call.
  presented.swap(FPresented);
  return presented;
}

}  // namespace korvenel
