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

// XPutImage only queues the copy; XSync returns once the server has carried it out, so that
// the window shows it on return. A worker waiting for its exchange to be shown resumes then.
void TX11Display::Present(const TSurface& Surface, const TRect& Area) {
  const TRect Part = Area.Intersect(Surface.Bounds());
  if (!FWindow || Part.IsEmpty()) return;
  XImage Image;
  DescribeSurface(Surface, FVisual, Image);
  XPutImage(FDisplay, FWindow, FGC, &Image, Part.Left, Part.Top, Part.Left, Part.Top, Part.Width(),
            Part.Height());
  XSync(FDisplay, False);
}

}  // namespace korvenel
