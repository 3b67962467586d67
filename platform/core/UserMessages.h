#pragma once

#include <string>
#include <string_view>

namespace korvenel {

// What the program tells its user, on every system: each line starts with the program's name
// and a colon, put there by UserMessage and nowhere else, so that no message lacks it and none
// carries it twice. The texts handed in never start with it.

// The name the program's lines start with, whatever the program file is called.
inline constexpr std::string_view ProgramName = "korvenel";

// "korvenel: " followed by Text.
std::string UserMessage(std::string_view Text);

// Writes UserMessage(Text) on standard error as one line, at once. Allocates nothing, so that a
// handler that may not (the X connection's loss) can call it; any thread.
void WriteUserMessage(std::string_view Text);

// How a system shows a fatal error beyond standard error, where a user who started the program
// without a console sees it, returning once it has been seen: Line is UserMessage of the error.
// A backend whose system needs one sets it as it opens its display, before anything there can
// fail, so that a display that cannot be opened, or one already gone, still shows through it:
// Win32 an error box, the web page its error element. X11 and the in-memory display set none,
// standard error being where their users look.
using TFatalErrorHook = void (*)(const std::string& Line);
void SetFatalErrorHook(TFatalErrorHook Hook);

// A fatal error, whoever meets it (the program's start, the application's loop, a backend):
// Message on standard error, then through the system's hook, if it has one. Returns once the
// user has seen it; the caller ends the program next. Main thread. Without a hook it allocates
// nothing, as WriteUserMessage.
void ShowFatalError(std::string_view Message);

}  // namespace korvenel
