#include <bit>

#include "platform/x11/X11Display.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Presenting
// ---------------------------------------------------------------------------------------------

namespace {

// An image header over the surface's own pixels: nothing is copied on this side, and Xlib
// sends only the rows and columns asked for. The visual was chosen so that its pixels are the
// surface's 0x00RRGGBB words; Xlib swaps bytes if the server's order differs from ours.
void DescribeSurface(const TSurface& Surface, const XVisualInfo& Visual, XImage& Image) {
  Image = XImage{};
  Image.width = Surface.Width();
  Image.height = Surface.Height();
  Image.format = ZPixmap;
  Image.data = const_cast<char*>(reinterpret_cast<const char*>(Surface.Data()));
  Image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  Image.bitmap_unit = 32;
  Image.bitmap_bit_order = Image.byte_order;
  Image.bitmap_pad = 32;
  Image.depth = Visual.depth;
  Image.bytes_per_line = Surface.Width() * 4;
  Image.bits_per_pixel = 32;
  Image.red_mask = Visual.red_mask;
  Image.green_mask = Visual.green_mask;
  Image.blue_mask = Visual.blue_mask;
  XInitImage(&Image);
}

}  // namespace

// XPutImage only queues a copy; XSync returns once the server has carried out all of them, so
// that the window shows them on return. A worker waiting for its exchange to be shown resumes
// then, after one round trip to the server however many rows the exchange changed.
void TX11Display::PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) {
  if (!FWindow || FWindowLost) return;
  XImage image;
  DescribeSurface(Surface, FVisual, image);
  bool sent = false;
  for (const TRect& area : Areas) {
    const TRect part = area.Intersect(Surface.Bounds());
    if (part.IsEmpty()) continue;
    XPutImage(FDisplay, FWindow, FGC, &image, part.Left, part.Top, part.Left, part.Top,
              part.Width(), part.Height());
    sent = true;
  }
  if (sent) XSync(FDisplay, False);
}

}  // namespace korvenel
