#include "platform/forms/Application.h"

#include <cstdlib>
#include <new>
#include <optional>

#include "platform/core/SyncQueue.h"
#include "platform/core/UserMessages.h"
#include "platform/core/Utf8.h"

namespace korvenel {

TApplication* Application = nullptr;

std::string TitleFromExecutable(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  if (slash != std::string_view::npos) Path.remove_prefix(slash + 1);
  const size_t dot = Path.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) Path = Path.substr(0, dot);
  // No file name at all (an empty argv[0], a folder): the program's own name, which its menu
  // entry expects as the window's class.
  if (Path.find_first_not_of('.') == std::string_view::npos) return "korvenel";
  std::string title = ValidUtf8(Path);
  for (size_t i = 1; i < title.size(); ++i)
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  return title;
}

std::string FailureText(const std::exception& Failure) {
  if (dynamic_cast<const std::bad_alloc*>(&Failure)) return "out of memory";
  return Failure.what();
}

TApplication::TApplication(std::unique_ptr<TDisplay> Display, std::string_view ExecutablePath)
    : TComponent(nullptr),
      Title(TitleFromExecutable(ExecutablePath)),
      FDisplay(std::move(Display)) {
  Application = this;
  FDisplay->LoadSystemColors(SystemColors());
  TDisplay* display = FDisplay.get();
  TSyncQueue::Instance().Open([display] { display->Wake(); });
  FDisplay->SetClient(this);
}

TApplication::~TApplication() {
  // Stop serving before anything a request could reach is destroyed.
  TSyncQueue::Instance().Close();
  FDisplay->SetClient(nullptr);
  while (!Components().empty())
    delete Components().back();
  FMainForm = nullptr;
  if (Application == this) Application = nullptr;
}

void TApplication::Run() {
  if (FMainForm) FMainForm->Show();
  while (!FTerminated)
    HandleMessage();
  TSyncQueue::Instance().Close();
}

void TApplication::HandleMessage() {
  const TDisplayEvent event = FDisplay->WaitEvent();
  CheckLost(event);
  if (event.Kind != TDisplayEvent::TKind::Wake) HandleEvents(event);
  ServeRequests();
}

void TApplication::CheckLost(const TDisplayEvent& Event) {
  if (Event.Kind != TDisplayEvent::TKind::Lost) return;
  ShowFatalError(Event.Message);
  // Workers may be blocked on the main thread; nothing may wait for them.
  std::_Exit(1);
}

// The input that waits is taken at once, so that none of it waits behind the workers'
// requests, which are served after every turn: a stream of input and a stream of requests
// each advance every turn. What the events change is presented once, after the last of them.
// Once the program is asked to quit nothing more is taken. Taking an event is not handling
// one: a loop of the system's that PollEvent enters (a menu opened by a message it
// dispatches) serves the requests as one entered from WaitEvent does.
void TApplication::HandleEvents(const TDisplayEvent& First) {
  std::optional<TDisplayEvent> event = First;
  while (event && !FTerminated && FMainForm) {
    FHandling = true;
    FMainForm->HandleEvent(*event);
    FHandling = false;
    event = FDisplay->PollEvent();
    if (event) CheckLost(*event);
  }
  if (!FMainForm) return;
  FHandling = true;
  FMainForm->PresentChanges();
  FHandling = false;
}

void TApplication::Dispatch(const TDisplayEvent& Event) {
  if (!FMainForm) return;
  FHandling = true;
  FMainForm->HandleEvent(Event);
  FMainForm->PresentChanges();
  FHandling = false;
}

bool TApplication::ServeFromSystemLoop() {
  if (FHandling) return false;
  ServeRequests();
  return true;
}

bool TApplication::HandleFromSystemLoop(const TDisplayEvent& Event) {
  if (FHandling) return false;
  if (!FTerminated) Dispatch(Event);
  return true;
}

void TApplication::ServeRequests() {
  if (FTerminated) return;
  TForm* form = FMainForm;
  // One present for the whole batch: the rows every method of it drew.
  TSyncQueue::Instance().ServePending([form] {
    if (form) form->PresentChanges();
  });
}

void TApplication::CloseForm(TForm& Form) {
  if (FMainForm == &Form) Terminate();
}

void TApplication::Terminate() {
  FTerminated = true;
  TSyncQueue::Instance().Close();
}

}  // namespace korvenel
