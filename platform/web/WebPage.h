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

// What a node of the accessible model is made of in the page (KorvenelPageNode): a push
// button is a <button>, an image an element of role img, a label text; the window is the
// element that holds the canvas. The build writes these numbers, and the state bits below,
// from here for WebPage.js (cmake/PageNumbers.cmake).
enum class TPageNode : int32_t { Other = 0, Text = 1, Image = 2, Button = 3 };
// KorvenelPageNode's state bits.
constexpr int32_t PageNodeEnabled = 1;
constexpr int32_t PageNodeFocused = 2;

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
// Shows the canvas and gives the window the keyboard.
void KorvenelPageShow();
// Node Index of the accessible model as the page's element over the canvas (node 0 the
// window's own element): Kind a TPageNode, Name and Description in UTF-8, its bounds in the
// client area's pixels, States of PageNodeEnabled and PageNodeFocused. The element is made at
// the first call for Index and changed where it differs at the next.
void KorvenelPageNode(int32_t Index, int32_t Kind, const char* Name, const char* Description,
                      int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t States);
// Removes the nodes' elements.
void KorvenelPageNodesClear();
// Removes the window's element, the canvas and their listeners.
void KorvenelPageDestroy();
// Shows Text (UTF-8) in the page's error element (#korvenel-error), made if the page has none.
void KorvenelPageError(const char* Text);
}
