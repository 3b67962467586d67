// The web display in a real page of headless Chromium (tests/browser_runner.py): the canvas
// and the page as the display leaves them, read back on the browser's thread, and the events
// the page's listeners post for input made as the browser makes it (WebDisplayProbe.js). Run
// at one and at two device pixels a CSS pixel.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/Display.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/Surface.h"
#include "platform/web/WebBackend.h"
#include "platform/web/WebFonts.h"

// WebDisplayProbe.js, on the browser's thread.
extern "C" {
void ProbeCanvas(int32_t* Out);
void ProbeCanvasPixels(uint32_t* Out, int32_t Width, int32_t Height);
void ProbeViewport(int32_t* Out);
void ProbeTitle(char* Out, int32_t Size);
void ProbeIcon(int32_t* Out);
void ProbeError(char* Out, int32_t Size);
int ProbePointer(const char* Type, int32_t X, int32_t Y, int32_t Button);
int ProbeKey(const char* Type, const char* Key);
void ProbeFocus(int32_t Focused);
void ProbeShownAgain();
}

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
    ASSERT_EQ(expose.Area, (TRect{0, 0, Width, Height}));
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
  // Before its first paint it shows the background it was made with.
  std::vector<uint32_t> pixels(321 * 123);
  ProbeCanvasPixels(pixels.data(), 321, 123);
  for (uint32_t pixel : pixels)
    ASSERT_EQ(pixel, 0x123456u);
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
  EXPECT_EQ(expose.Area, (TRect{0, 0, 321, 123}));

  FDisplay->DestroyWindow();
  EXPECT_FALSE(Canvas().Exists);
  Drain();
  ProbeShownAgain();
  EXPECT_FALSE(FDisplay->PollEvent()) << "a destroyed window's listeners are gone";
}

TEST_F(WebDisplayTest, TheScreenIsTheViewportAndTheDensityTheDeviceScale) {
  int32_t viewport[3] = {};
  ProbeViewport(viewport);
  const double scale = viewport[2] / 1000.0;
  EXPECT_EQ(FDisplay->ScreenSize(),
            (TSize{static_cast<int32_t>(std::lround(viewport[0] * scale)),
                   static_cast<int32_t>(std::lround(viewport[1] * scale))}));
  EXPECT_EQ(FDisplay->PixelsPerInch(), std::lround(96 * scale));
}

// Each area, clipped to the window and the surface, reaches the canvas exactly; nothing else
// does. A surface larger than the window is cut at the window's edge.
TEST_F(WebDisplayTest, PresentAreasCopiesEachAreaClippedAndNothingElse) {
  OpenWindow(300, 200);
  TSurface surface;
  surface.Resize(320, 210, 0);
  for (int32_t y = 0; y < 210; ++y)
    for (int32_t x = 0; x < 320; ++x)
      surface.Row(y)[x] =
          static_cast<TPixel>((x * 7 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | ((x + y) & 0xFF));
  const std::vector<TRect> areas = {
      {10, 10, 60, 30}, {250, 150, 400, 400}, {-5, -5, 3, 3}, {100, 40, 101, 41}, {5, 5, 5, 9}};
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

// Pointer positions are client coordinates in device pixels at any scale; only the left button
// counts; motion in a row is its last position.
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

  for (int32_t x = 10; x <= 50; x += 10)
    ProbePointer("pointermove", x, x / 2, 0);
  ProbePointer("pointerdown", 50, 25, 0);
  const std::vector<TDisplayEvent> taken = Drain();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].Kind, TKind::MouseMove);
  EXPECT_EQ(taken[0].X, 50);
  EXPECT_EQ(taken[0].Y, 25);
  EXPECT_EQ(taken[1].Kind, TKind::MouseDown);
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

TEST_F(WebDisplayTest, FocusAndThePageShownAgainAreReported) {
  OpenWindow(300, 200);
  ProbeFocus(0);
  ProbeFocus(1);
  ProbeShownAgain();
  const std::vector<TDisplayEvent> taken = Drain();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].Kind, TKind::FocusOut);
  EXPECT_EQ(taken[1].Kind, TKind::FocusIn);
  EXPECT_EQ(taken[2].Kind, TKind::Expose);
  EXPECT_EQ(taken[2].Area, (TRect{0, 0, 300, 200}));
}

// The wait sleeps until another thread wakes it; input already posted comes before the wake,
// and polling leaves the wake for the wait.
TEST_F(WebDisplayTest, WaitTakesInputBeforeAWakeFromAnotherThread) {
  OpenWindow();
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    FDisplay->Wake();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FDisplay->WaitEvent().Kind, TKind::Wake);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  waker.join();

  FDisplay->Wake();
  ProbePointer("pointermove", 3, 4, 0);
  EXPECT_EQ(FDisplay->PollEvent()->Kind, TKind::MouseMove);
  EXPECT_FALSE(FDisplay->PollEvent());
  EXPECT_EQ(FDisplay->WaitEvent().Kind, TKind::Wake);
}

TEST_F(WebDisplayTest, AFatalErrorIsShownInThePage) {
  EXPECT_EQ(ErrorShown(), "");
  FDisplay->ShowFatalError("korvenel", "the window cannot be made");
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
  surface.TakeDirty();
  const TRect clip{10, 5, 60, 40};
  fonts->Draw(surface, 10, 10, clip, dialog, "Start Sorting", 0xFF0000);
  const std::vector<TRect> dirty = surface.TakeDirty();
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
