/*
 * Supplies tests with a system font engine of their own, or with forwarding handles on one shared
 * engine.
 */
#include "tests/support/SystemFonts.h"

#include "platform/system/SystemDisplay.h"

namespace korvenel::testing {

std::unique_ptr<TFontEngine> MakeSystemFonts() {
  // Unqualified, the name would find this very function and call it without end.
  return korvenel::MakeSystemFonts();
}

namespace {

// Draws and measures with an engine it does not own.
class TFontsHandle : public TFontEngine {
 public:
  explicit TFontsHandle(TFontEngine& Engine) : FEngine(Engine) {}
  TTextExtent Measure(const TFontSpec& Font, std::string_view Text) override {
    return FEngine.Measure(Font, Text);
  }
  void Draw(TSurface& Surface, int32_t X, int32_t Y, const TRect& Clip, const TFontSpec& Font,
            std::string_view Text, TPixel Color) override {
    FEngine.Draw(Surface, X, Y, Clip, Font, Text, Color);
  }

 private:
  TFontEngine& FEngine;
};

}  // namespace

std::unique_ptr<TFontEngine> ProgramSystemFonts() {
  // Made on the first call; each later handle borrows the same engine.
  static const std::unique_ptr<TFontEngine> engine = MakeSystemFonts();
  return std::make_unique<TFontsHandle>(*engine);
}

}  // namespace korvenel::testing
