#pragma once

#include <memory>
#include <string>

#include "platform/forms/Display.h"

namespace korvenel {

// What the backend chooser (platform/system) and the tests take from the web backend, without
// any emscripten header: the display of the page the program runs in, whose window is a
// canvas and whose text the browser draws. The program's main() runs on a worker thread of
// the page (the build's PROXY_TO_PTHREAD); the page's own thread only relays. Where there is
// no page (the program run by node), null, with Error holding the line to print.
std::unique_ptr<TDisplay> OpenWebDisplay(std::string& Error);

// Shows Message in the page, in an element the page makes visible for it, and returns at once:
// the page stays as it is once the program has ended. Does nothing where there is no page.
void ShowWebFatalError(const std::string& Title, const std::string& Message);

}  // namespace korvenel
