#pragma once

#include <memory>
#include <string>

#include "platform/forms/Display.h"
#include "platform/graphics/Font.h"

namespace korvenel {

// The one place that knows which backend the build is for: X11 with FreeType text on Unix,
// Win32 with GDI text on Windows, a page's canvas with the browser's text under emscripten.
// The build compiles one source file of this folder, the platform's; the program, the tests
// and the benchmarks ask here instead of choosing.

// The system's display: on X11 the one DISPLAY names. On failure null, with Error saying why,
// for ShowFatalError (platform/core/UserMessages.h), which the backend has prepared to show it
// as its system does.
std::unique_ptr<TDisplay> OpenSystemDisplay(std::string& Error);

// The font engine the system's display draws with, made on its own (for tests that draw real
// text in memory).
std::unique_ptr<TFontEngine> MakeSystemFonts();

// Called first in main, before anything opens a file. On Unix it opens /dev/null on each of
// the standard streams that is closed, so that no file the program opens (the X connection)
// takes their place; Windows needs nothing.
void PrepareStandardStreams();

// The program file's path in UTF-8: on Windows from the system's wide name for it, since main's
// arguments come in the ANSI code page, which cannot spell every file name; elsewhere, and
// where Windows cannot tell, Argument (argv[0]).
std::string SystemProgramPath(const char* Argument);

}  // namespace korvenel
