#pragma once

#include <atomic>
#include <cstdint>

// The page's side of the web display, in JavaScript (WebPage.js, linked as a library of the
// program): each function runs on the browser's thread, the calling thread waiting until it
// returns, since only that thread reaches the document. Pixels and boxes are read from the
// program's memory, which both threads share.
// A present handed to the browser's thread through shared memory: the program's thread fills
// it, sets State to 1 and sleeps on State (a futex) until the browser's thread, which waits
// for State with Atomics.waitAsync, has put the boxes into the canvas and set it back to 0.
// Count boxes (Left, Top, Width, Height each); Pixels holds their pixels one after the other,
// row by row, as RGBA bytes. WebPage.js reads the four fields as 32-bit words.
struct TPageFrame {
  std::atomic<int32_t> State{0};
  int32_t Count = 0;
  const int32_t* Boxes = nullptr;
  const uint8_t* Pixels = nullptr;
};
static_assert(sizeof(TPageFrame) == 16, "WebPage.js reads four 32-bit words");

extern "C" {

// 1 when there is a document to show a window in.
int KorvenelPageExists();
// The viewport in device pixels, into Size[0] and Size[1].
void KorvenelPageScreen(int32_t* Size);
// devicePixelRatio, as 96 times it to the nearest whole number.
int KorvenelPageDensity();
// Makes the window's canvas, hidden: Width by Height device pixels filled with Background
// (0x00RRGGBB), the page's title Caption (UTF-8), its icon the IconWidth by IconHeight pixels
// (0xAARRGGBB, none when IconWidth is 0). The listeners post to Queue through KorvenelWebPost;
// the presents come through Frame until the window is destroyed.
void KorvenelPageCreate(void* Queue, TPageFrame* Frame, int32_t Width, int32_t Height,
                        uint32_t Background, const char* Caption, const uint32_t* Icon,
                        int32_t IconWidth, int32_t IconHeight);
// Shows the canvas and gives it the keyboard.
void KorvenelPageShow();
// Removes the canvas and its listeners.
void KorvenelPageDestroy();
// Shows Text (UTF-8) in the page's error element.
void KorvenelPageFatal(const char* Text);
}
