#include "platform/web/WebDisplay.h"
#include "platform/web/WebPage.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Creating, showing and destroying
// ---------------------------------------------------------------------------------------------

// The page has no frame around the canvas and nothing to resize it with: the window's size is
// the client size, as fixed as a dialog's.
void TWebDisplay::CreateWindow(const TWindowParams& Params) {
  if (FWindowExists) DestroyWindow();
  const TIconImage* icon = Params.Icon;
  const bool hasIcon = icon && icon->Width > 0 && icon->Height > 0 &&
                       icon->Pixels.size() == static_cast<size_t>(icon->Width) * icon->Height;
  FFrame.State.store(0);
  KorvenelPageCreate(&FEvents, &FFrame, Params.ClientWidth, Params.ClientHeight,
                     Params.Background & 0xFFFFFF, Params.Caption.c_str(),
                     hasIcon ? icon->Pixels.data() : nullptr, hasIcon ? icon->Width : 0,
                     hasIcon ? icon->Height : 0);
  FClientSize = {Params.ClientWidth, Params.ClientHeight};
  FWindowExists = true;
}

// The page centres the canvas; a window that appears must be painted, as on any display.
void TWebDisplay::ShowWindow() {
  if (!FWindowExists || FShown) return;
  FShown = true;
  FEvents.Queue().Post(TDisplayEvent::ExposeEvent({0, 0, FClientSize.Width, FClientSize.Height}));
  KorvenelPageShow();
}

// The listeners go with the canvas, so that no event names the queue after this.
void TWebDisplay::DestroyWindow() {
  if (!FWindowExists) return;
  KorvenelPageDestroy();
  FAccessible = nullptr;
  FWindowExists = false;
  FShown = false;
}

}  // namespace korvenel
