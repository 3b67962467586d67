#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/forms/Display.h"
#include "platform/web/WebEvents.h"
#include "platform/web/WebPage.h"

namespace korvenel {

// The display of a web page: the window is a <canvas> of the client size in device pixels,
// shown at that size divided by devicePixelRatio in CSS pixels, centred in the page; the page's
// title is its caption and its icon the program's. The program runs on a worker thread; what
// reaches the document is relayed to the browser's thread, the program's thread waiting for
// each (a present through a futex in shared memory, the rest as emscripten's proxied calls),
// and the page's listeners post their events into the queue the program's thread waits on.
// Assistive technology reads the window from elements over the canvas that show nothing: the
// window's element a region named by the caption, a <button> for the button, text for the
// captions, role img for the panels, their states kept in step with the accessible model.
class TWebDisplay final : public TDisplay {
 public:
  TWebDisplay();
  ~TWebDisplay() override;

  // The viewport, in device pixels.
  TSize ScreenSize() override;
  // 96 times devicePixelRatio, so that the layout scales as for a screen of that density.
  int32_t PixelsPerInch() override;
  // The browser's own text drawing (WebFonts.h).
  TFontEngine& Fonts() override { return *FFonts; }

  void CreateWindow(const TWindowParams& Params) override;
  void ShowWindow() override;
  void DestroyWindow() override;

  TDisplayEvent WaitEvent() override { return FEvents.Queue().Wait(); }
  std::optional<TDisplayEvent> PollEvent() override { return FEvents.Queue().Poll(); }
  void Wake() override { FEvents.Queue().Wake(); }

  void PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) override;

  // The model as elements over the canvas (WebAccessible.cpp): made when it is set, each
  // changed node written again as it changes.
  void SetAccessibleModel(TAccessibleModel* Model) override;
  void AccessibleChanged(int32_t Index, TAccessibleChange Change) override;

 private:
  void ShowNode(int32_t Index);

  TAccessibleModel* FAccessible = nullptr;
  std::unique_ptr<TFontEngine> FFonts;
  TWebEvents FEvents;
  TSize FClientSize;
  bool FWindowExists = false;
  bool FShown = false;
  // The boxes and RGBA bytes of one present, kept so that presents do not allocate, and the
  // word through which the browser's thread takes them.
  std::vector<int32_t> FBoxes;
  std::vector<uint32_t> FPixels;
  TPageFrame FFrame;
};

}  // namespace korvenel
