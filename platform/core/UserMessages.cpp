#include "platform/core/UserMessages.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace korvenel {

namespace {

std::atomic<TFatalErrorHook> FatalErrorHook{nullptr};

}  // namespace

std::string UserMessage(std::string_view Text) {
  std::string line;
  line.reserve(ProgramName.size() + 2 + Text.size());
  line.append(ProgramName).append(": ").append(Text);
  return line;
}

void WriteUserMessage(std::string_view Text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(ProgramName.size()), ProgramName.data(),
               static_cast<int>(Text.size()), Text.data());
  std::fflush(stderr);
}

void SetFatalErrorHook(TFatalErrorHook Hook) {
  FatalErrorHook.store(Hook);
}

// The line is on standard error before the hook is called: a hook that cannot show it (no
// desktop, memory run out) leaves it there alone.
void ShowFatalError(std::string_view Message) {
  WriteUserMessage(Message);
  const TFatalErrorHook hook = FatalErrorHook.load();
  if (!hook) return;
  try {
    hook(UserMessage(Message));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace korvenel
