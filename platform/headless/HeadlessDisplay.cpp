/*
 * Sets up the in-memory display, which owns the font engine it is given, and keeps the log of
 * accessibility changes that a test switches on and drains.
 */
#include "platform/headless/HeadlessDisplay.h"

#include <utility>

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

THeadlessDisplay::THeadlessDisplay(TSize ScreenSize, int32_t PixelsPerInch,
                                   std::unique_ptr<TFontEngine> Fonts)
    : FScreenSize(ScreenSize), FPixelsPerInch(PixelsPerInch), FFonts(std::move(Fonts)) {}

// ---------------------------------------------------------------------------------------------
// Accessibility
// ---------------------------------------------------------------------------------------------

void THeadlessDisplay::AccessibleChanged(int32_t Index, TAccessibleChange Change) {
  // A change that arrives while recording is off is dropped, not held for later.
  if (FRecordingAccessible) FAccessibleChanges.push_back({Index, Change});
}

std::vector<THeadlessDisplay::TAccessibleNotice> THeadlessDisplay::TakeAccessibleChanges() {
  // The exchange leaves an empty log behind, so each notice is handed over once.
  return std::exchange(FAccessibleChanges, {});
}

}  // namespace korvenel
