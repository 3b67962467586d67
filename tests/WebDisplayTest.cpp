// What is the web display's own, in a real page of headless Chromium (tests/browser_runner.py):
// the canvas and the page as the display leaves them, read back on the browser's thread, and
// what the page's listeners leave to the browser or to no one (tests/support/WebProbe.js makes
// the browser's input). What every display does is the display contract's
// (web_contract_tests). Run at one and at two device pixels a CSS pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/UserMessages.h"
#include "platform/forms/Display.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/Surface.h"
#include "platform/web/WebBackend.h"
#include "platform/web/WebFonts.h"
#include "tests/support/WebProbe.h"

namespace korvenel {
namespace {

using TKind = TDisplayEvent::TKind;

struct TCanvasState {
  bool Exists = false;
  TSize Size;
  double CssWidth = 0;
  double CssHeight = 0;
  bool Shown = false;
  bool Focused = false;
  bool Focusable = false;
};

TCanvasState Canvas() {
  int32_t v[8] = {};
  ProbeCanvas(v);
  return {v[0] != 0, {v[1], v[2]}, v[3] / 100.0, v[4] / 100.0, v[5] != 0, v[6] != 0, v[7] != 0};
}

double DeviceScale() {
  int32_t v[3] = {};
  ProbeViewport(v);
  return v[2] / 1000.0;
}

std::string Title() {
  char text[256] = {};
  ProbeTitle(text, sizeof text);
  return text;
}

std::string ErrorShown() {
  char text[256] = {};
  ProbeError(text, sizeof text);
  return text;
}

constexpr TPixel Background = 0xF0F0F0;

class WebDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    FDisplay = OpenWebDisplay(error);
    ASSERT_TRUE(FDisplay) << error;
  }

  // Makes and shows the window, and takes the expose that showing it brings.
  void OpenWindow(int32_t Width = 300, int32_t Height = 200) {
    TWindowParams params;
    params.ClientWidth = Width;
    params.ClientHeight = Height;
    params.Caption = "Korvenel";
    params.Background = Background;
    FDisplay->CreateWindow(params);
    FDisplay->ShowWindow();
    const TDisplayEvent expose = FDisplay->WaitEvent();
    ASSERT_EQ(expose.Kind, TKind::Expose);
    ASSERT_EQ(expose.Areas.Rects(), (std::vector<TRect>{{0, 0, Width, Height}}));
    Drain();
  }

  // Takes what the page has posted so far (showing it may have given it the focus).
  std::vector<TDisplayEvent> Drain() {
    std::vector<TDisplayEvent> taken;
    while (std::optional<TDisplayEvent> event = FDisplay->PollEvent())
      taken.push_back(*event);
    return taken;
  }

  std::unique_ptr<TDisplay> FDisplay;
};

TEST_F(WebDisplayTest, TheWindowIsAHiddenCanvasOfTheClientSizeUntilShown) {
  TIconImage icon;
  icon.Width = icon.Height = 32;
  icon.Pixels.assign(32 * 32, 0xFF2050A0);
  TWindowParams params;
  params.ClientWidth = 321;
  params.ClientHeight = 123;
  params.Caption = "Korvenel \xC3\xBC \xE2\x80\x93 race";  // ü and an en dash
  params.Icon = &icon;
  params.Background = 0x123456;
  FDisplay->CreateWindow(params);

  TCanvasState canvas = Canvas();
  ASSERT_TRUE(canvas.Exists);
  EXPECT_EQ(canvas.Size, (TSize{321, 123}));
  EXPECT_FALSE(canvas.Shown);
  EXPECT_TRUE(canvas.Focusable);
  EXPECT_EQ(Title(), params.Caption);
  int32_t links[3] = {};
  ProbeIcon(links);
  EXPECT_EQ(links[0], 1) << "one icon link, the program's";
  EXPECT_EQ(links[1], 32);
  EXPECT_EQ(links[2], 32);
  EXPECT_FALSE(FDisplay->PollEvent()) << "nothing comes from a hidden window";

  FDisplay->ShowWindow();
  canvas = Canvas();
  EXPECT_TRUE(canvas.Shown);
  EXPECT_TRUE(canvas.Focused) << "a window shown takes the keyboard";
  // One device pixel a surface pixel: the CSS size is the client size over the ratio.
  EXPECT_NEAR(canvas.CssWidth, 321 / DeviceScale(), 0.02);
  EXPECT_NEAR(canvas.CssHeight, 123 / DeviceScale(), 0.02);
  const TDisplayEvent expose = FDisplay->WaitEvent();
  EXPECT_EQ(expose.Kind, TKind::Expose);
  EXPECT_EQ(expose.Areas.Rects(), (std::vector<TRect>{{0, 0, 321, 123}}));

  FDisplay->DestroyWindow();
  EXPECT_FALSE(Canvas().Exists);
  Drain();
  ProbeShownAgain();
  EXPECT_FALSE(FDisplay->PollEvent()) << "a destroyed window's listeners are gone";
}

TEST_F(WebDisplayTest, TheDensityIsTheDeviceScale) {
  EXPECT_EQ(FDisplay->PixelsPerInch(), std::lround(96 * DeviceScale()));
}

// A surface larger than the window is cut at the window's edge, and an empty area copies
// nothing.
TEST_F(WebDisplayTest, PresentOfASurfaceLargerThanTheWindowStopsAtItsEdge) {
  OpenWindow(300, 200);
  TSurface surface;
  surface.Resize(320, 210, 0);
  for (int32_t y = 0; y < 210; ++y)
    for (int32_t x = 0; x < 320; ++x)
      surface.Row(y)[x] =
          static_cast<TPixel>((x * 7 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | ((x + y) & 0xFF));
  const std::vector<TRect> areas = {{10, 10, 60, 30}, {250, 150, 315, 205}, {5, 5, 5, 9}};
  FDisplay->PresentAreas(surface, areas);
  std::vector<uint32_t> shown(300 * 200);
  ProbeCanvasPixels(shown.data(), 300, 200);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 300; ++x) {
      bool inside = false;
      for (const TRect& area : areas)
        inside = inside || (x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom);
      ASSERT_EQ(shown[static_cast<size_t>(y) * 300 + x], inside ? surface.Pixel(x, y) : Background)
          << "at " << x << "," << y;
    }
}

// Pointer positions are client coordinates in device pixels at any scale, to the window's last
// pixel; only the left button counts.
TEST_F(WebDisplayTest, PointerInputComesInDevicePixels) {
  OpenWindow(300, 200);
  const struct {
    const char* Type;
    int32_t X, Y;
    TKind Kind;
  } cases[] = {{"pointerdown", 0, 0, TKind::MouseDown},
               {"pointerup", 299, 199, TKind::MouseUp},
               {"pointermove", 123, 45, TKind::MouseMove},
               {"pointerdown", 7, 190, TKind::MouseDown},
               {"pointerup", 7, 191, TKind::MouseUp}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    ASSERT_TRUE(ProbePointer(c.Type, c.X, c.Y, 0));
    const std::vector<TDisplayEvent> taken = Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Kind, c.Kind);
    EXPECT_EQ(taken[0].X, c.X);
    EXPECT_EQ(taken[0].Y, c.Y);
  }
  ProbePointer("pointerdown", 50, 50, 2);
  ProbePointer("pointerup", 50, 50, 2);
  EXPECT_TRUE(Drain().empty()) << "the right button is not the window's";

  // A press the browser cancels is released outside the window, so that it clicks nothing.
  ProbePointer("pointerdown", 60, 60, 0);
  ProbePointer("pointercancel", 60, 60, 0);
  const std::vector<TDisplayEvent> cancelled = Drain();
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[1].Kind, TKind::MouseUp);
  EXPECT_FALSE(cancelled[1].X >= 0 && cancelled[1].X < 300 && cancelled[1].Y >= 0 &&
               cancelled[1].Y < 200)
      << "released at " << cancelled[1].X << "," << cancelled[1].Y;
}

// The keys the window knows are its own (the browser does not move the focus on Tab or scroll
// on Space); others are Other, and left to the browser.
TEST_F(WebDisplayTest, KeysTheWindowKnowsAreKeptFromTheBrowser) {
  OpenWindow();
  const struct {
    const char* Key;
    TKey Expected;
    bool Kept;
  } cases[] = {{" ", TKey::Space, true},     {"Enter", TKey::Enter, true},
               {"Tab", TKey::Tab, true},     {"Escape", TKey::Escape, true},
               {"a", TKey::Other, false},    {"F5", TKey::Other, false},
               {"Shift", TKey::Other, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(ProbeKey("keydown", c.Key) != 0, c.Kept);
    EXPECT_EQ(ProbeKey("keyup", c.Key) != 0, c.Kept);
    const std::vector<TDisplayEvent> taken = Drain();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].Kind, TKind::KeyDown);
    EXPECT_EQ(taken[1].Kind, TKind::KeyUp);
    EXPECT_EQ(taken[0].Key, c.Expected);
    EXPECT_EQ(taken[1].Key, c.Expected);
  }
}

// Once the display has been opened, a fatal error shows in the page as well as on standard
// error (the browser's console), the program's name before it as on every system.
TEST_F(WebDisplayTest, AFatalErrorIsShownInThePage) {
  EXPECT_EQ(ErrorShown(), "");
  ShowFatalError("the window cannot be made");
  EXPECT_EQ(ErrorShown(), "korvenel: the window cannot be made");
}

// The browser's text: in Liberation Sans for the dialog face, whose cell at 11 pixels is
// Arial's (a face of other proportions, as a generic sans-serif, gives another); advances in
// whole pixels that add up; ink inside the cell and the clip, blended with the colour.
TEST(WebFonts, TheDialogFaceIsDrawnByTheBrowserInArialsCell) {
  const std::unique_ptr<TFontEngine> fonts = MakeWebFonts();
  const TFontSpec dialog{"MS Sans Serif", -11, 0};
  const TTextExtent extent = fonts->Measure(dialog, "Start Sorting");
  EXPECT_EQ(extent.Height, CellAt(TFaceMetrics{}, 11).Height());
  EXPECT_GT(extent.Width, 50);
  EXPECT_LT(extent.Width, 90);
  const struct {
    const char* First;
    const char* Rest;
  } splits[] = {{"B", "ubble Sort"}, {"Q", "uick"}, {"\xC3\xBC", "ber"}, {"Sel", "ection"}};
  for (const auto& split : splits)
    EXPECT_EQ(fonts->Measure(dialog, std::string(split.First) + split.Rest).Width,
              fonts->Measure(dialog, split.First).Width + fonts->Measure(dialog, split.Rest).Width)
        << split.First << split.Rest;
  EXPECT_GE(fonts->Measure({"MS Sans Serif", -11, fsBold}, "Start Sorting").Width, extent.Width);

  TSurface surface;
  surface.Resize(200, 40, 0xFFFFFF);
  surface.Dirty().Clear();
  const TRect clip{10, 5, 60, 40};
  fonts->Draw(surface, 10, 10, clip, dialog, "Start Sorting", 0xFF0000);
  const std::vector<TRect> dirty = surface.Dirty().Rects();
  int inked = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      const TPixel pixel = surface.Pixel(x, y);
      if (pixel == 0xFFFFFF) continue;
      ++inked;
      ASSERT_TRUE(x >= clip.Left && x < clip.Right && y >= 10 && y < 10 + extent.Height)
          << "ink outside the clip or the cell at " << x << "," << y;
      // Red over white: red stays full, green and blue fall together with the coverage.
      ASSERT_EQ(pixel >> 16, 0xFFu) << x << "," << y;
      ASSERT_EQ(pixel >> 8 & 0xFF, pixel & 0xFF) << x << "," << y;
      bool marked = false;
      for (const TRect& area : dirty)
        marked = marked || (x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom);
      ASSERT_TRUE(marked) << "changed but not marked at " << x << "," << y;
    }
  EXPECT_GT(inked, 40);
}

}  // namespace
}  // namespace korvenel
