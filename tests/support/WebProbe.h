#pragma once

#include <cstdint>

// The web tests' probe of the page (WebProbe.js, the korvenel_web_probe library): each function
// runs on the browser's thread, the calling thread, any of the program's, waiting until it
// returns. The window is the canvas the web display made.
extern "C" {

// Into Out: the canvas exists, its width and height, its CSS width and height in hundredths of
// a pixel, it is shown, it has the keyboard, it can take it.
void ProbeCanvas(int32_t* Out);
// The canvas's pixels, 0x00RRGGBB each, Width by Height from its top-left corner.
void ProbeCanvasPixels(uint32_t* Out, int32_t Width, int32_t Height);
// Into Out: the viewport's width and height in CSS pixels, devicePixelRatio in thousandths.
void ProbeViewport(int32_t* Out);
void ProbeTitle(char* Out, int32_t Size);
// Into Out: how many icon links, and the width and height of the last one's PNG.
void ProbeIcon(int32_t* Out);
// The error element's text while it is shown, else "".
void ProbeError(char* Out, int32_t Size);
// A pointer event of Type ("pointerdown", ...) at the middle of device pixel (X, Y) of the
// canvas, with Button (0 the left one, -1 none); 0 without a canvas.
int ProbePointer(const char* Type, int32_t X, int32_t Y, int32_t Button);
// A key event of Type ("keydown", "keyup") for Key (KeyboardEvent.key) at the canvas; 1 when
// the page kept the browser from acting on it.
int ProbeKey(const char* Type, const char* Key);
// The canvas gaining (1) or losing (0) the keyboard, as the browser reports it.
void ProbeFocus(int32_t Focused);
// The page reported visible again (it is, in a headless browser).
void ProbeShownAgain();
}
