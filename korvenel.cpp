// Korvenel: three sorting algorithms racing side by side, every exchange drawn live.

#include <exception>
#include <string>

#include "platform/core/EmbeddedFile.h"
#include "platform/core/UserMessages.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Icon.h"
#include "platform/system/SystemDisplay.h"
#include "window/ThSort.h"

namespace korvenel {

KORVENEL_EMBEDDED_FILE(MAINICON)

}  // namespace korvenel

// The display and the start-up that differ between systems come from platform/system, which
// the build makes for the platform it is for; no layer above it knows a backend.
int main(int argc, char** argv) {
  using namespace korvenel;
  PrepareStandardStreams();
  const std::string path = SystemProgramPath(argc > 0 ? argv[0] : "korvenel");
  std::string error;
  std::unique_ptr<TDisplay> display = OpenSystemDisplay(error);
  if (!display) {
    ShowFatalError(error);
    return 1;
  }
  try {
    TApplication application(std::move(display), path);
    const TIconImage icon = LoadIconImage(MAINICONBytes());
    application.Icon = &icon;
    application.CreateForm(ThreadSortForm);
    application.Run();
  } catch (const std::exception& failure) {
    // A layout text that does not fit its form (a fault of the build) or memory running
    // out gets here.
    ShowFatalError(FailureText(failure));
    return 1;
  }
  return 0;
}
