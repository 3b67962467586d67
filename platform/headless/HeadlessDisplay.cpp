#include "platform/headless/HeadlessDisplay.h"

#include <utility>

namespace korvenel {

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

THeadlessDisplay::THeadlessDisplay(TSize ScreenSize, int32_t PixelsPerInch,
                                   std::unique_ptr<TFontEngine> Fonts)
    : FScreenSize(ScreenSize), FPixelsPerInch(PixelsPerInch), FFonts(std::move(Fonts)) {}

}  // namespace korvenel
