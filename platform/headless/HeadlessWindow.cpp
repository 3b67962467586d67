#include "platform/headless/HeadlessDisplay.h"

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Creating, showing and destroying
// ---------------------------------------------------------------------------------------------

void THeadlessDisplay::CreateWindow(const TWindowParams& Params) {
  FParams = Params;
  FWindowExists = true;
  FScreen.Resize(Params.ClientWidth, Params.ClientHeight, Params.Background);
  FScreen.Dirty().Clear();
}

void THeadlessDisplay::ShowWindow() {
  if (!FWindowExists || FShown) return;
  FShown = true;
  FOrigin = CenteredOrigin(FScreenSize, {FParams.ClientWidth, FParams.ClientHeight});
  // A window that appears must be painted, as on any real display.
  PostEvent(TDisplayEvent::ExposeEvent(FScreen.Bounds()));
}

void THeadlessDisplay::DestroyWindow() {
  FWindowExists = false;
  FShown = false;
}

}  // namespace korvenel
