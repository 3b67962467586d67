#include "platform/win32/Win32Display.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Presenting
// ---------------------------------------------------------------------------------------------

// The surface's 0x00RRGGBB pixels are, byte by byte, the blue, green, red, unused order of a
// 32-bit DIB, so the rows are sent as they are: for each area a top-down DIB of just its rows.
// One device context and one flush for all the areas of an update.
void TWin32Display::PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) {
  if (!FWindow) return;
  BITMAPINFO info = TopDownDib(Surface.Width(), 0);
  const HDC dc = GetDC(FWindow);
  for (const TRect& whole : Areas) {
    const TRect area = whole.Intersect(Surface.Bounds());
    if (area.IsEmpty()) continue;
    info.bmiHeader.biHeight = -area.Height();
    SetDIBitsToDevice(dc, area.Left, area.Top, area.Width(), area.Height(), area.Left, 0, 0,
                      area.Height(), Surface.Row(area.Top), &info, DIB_RGB_COLORS);
    FPresented = true;
  }
  ReleaseDC(FWindow, dc);
  GdiFlush();
}

}  // namespace korvenel
