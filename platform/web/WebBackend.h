#pragma once

#include <memory>
#include <string>

#include "platform/forms/Display.h"

namespace korvenel {

// What the backend chooser (platform/system) and the tests take from the web backend, without
// any emscripten header: the display of the page the program runs in, whose window is a
// canvas and whose text the browser draws. The program's main() runs on a worker thread of
// the page (the build's PROXY_TO_PTHREAD); the page's own thread only relays. Where there is
// no page (the program run by node), null, with Error saying why. Where there is one, a fatal
// error (ShowFatalError) shows in the page from then on as well, in an element the page makes
// visible for it, which stays once the program has ended.
std::unique_ptr<TDisplay> OpenWebDisplay(std::string& Error);

}  // namespace korvenel
