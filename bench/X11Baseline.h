#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/Types.h"

namespace korvenel::bench {

// A window drawn with Xlib alone, on a connection of its own: what putting pixels on an X
// server costs at the least, to compare the program's display with. Its pixels are a 32-bit
// image of the window's size held by this process, as the program's surface is.
class TBareWindow {
 public:
  // Opens DISPLAY and maps a window of Size. A managed window goes through the window manager
  // as the program's does; an unmanaged one (override-redirect) is put at the screen's
  // top-left corner at once. Returns once the window's first Expose has arrived; null when
  // the display cannot be opened.
  static std::unique_ptr<TBareWindow> Open(TSize Size, bool Managed);
  ~TBareWindow();

  // One XPutImage for each area, then one XSync: the server has drawn them all on return.
  void Put(std::span<const TRect> Areas);
  // Fills the whole image with one colour and puts all of it: a full repaint at the least.
  void FillAndPutAll(uint32_t Color);

 private:
  struct TState;
  explicit TBareWindow(std::unique_ptr<TState> State);
  std::unique_ptr<TState> FState;
};

}  // namespace korvenel::bench
