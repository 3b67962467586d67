#pragma once

#include <cstdint>

// The page's side of the web display, in JavaScript (WebPage.js, linked as a library of the
// program): each runs on the browser's thread, the calling thread waiting until it returns,
// since only that thread reaches the document. Pixels and boxes are read from the program's
// memory, which both threads share.
extern "C" {

// 1 when there is a document to show a window in.
int KorvenelPageExists();
// The viewport in device pixels, into Size[0] and Size[1].
void KorvenelPageScreen(int32_t* Size);
// devicePixelRatio, as 96 times it to the nearest whole number.
int KorvenelPageDensity();
// Makes the window's canvas, hidden: Width by Height device pixels filled with Background
// (0x00RRGGBB), the page's title Caption (UTF-8), its icon the IconWidth by IconHeight pixels
// (0xAARRGGBB, none when IconWidth is 0). The listeners post to Queue through KorvenelWebPost.
void KorvenelPageCreate(void* Queue, int32_t Width, int32_t Height, uint32_t Background,
                        const char* Caption, const uint32_t* Icon, int32_t IconWidth,
                        int32_t IconHeight);
// Shows the canvas and gives it the keyboard.
void KorvenelPageShow();
// Removes the canvas and its listeners.
void KorvenelPageDestroy();
// Copies Count boxes (Left, Top, Width, Height each) into the canvas; Pixels holds their
// pixels one after the other, row by row, as RGBA bytes. Returns once the canvas has them.
void KorvenelPagePresent(int32_t Count, const int32_t* Boxes, const uint8_t* Pixels);
// Shows Text (UTF-8) in the page's error element.
void KorvenelPageFatal(const char* Text);
}
