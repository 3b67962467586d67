#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/forms/Display.h"
#include "platform/forms/Form.h"

namespace korvenel {

// The program's application: its display, its forms and its message loop. There is one per
// process, made first and reachable as Application. The thread that makes it is the main
// thread: it runs every event handler, every drawing and every Synchronize request. Its forms
// reach it as their TFormHost.
class TApplication : public TComponent, public TFormHost, private TDisplayClient {
 public:
  // ExecutablePath names the program file; its name gives the application's title.
  TApplication(std::unique_ptr<TDisplay> Display, std::string_view ExecutablePath);
  ~TApplication() override;

  std::string Title;
  // The application's icon, which its windows show; none when null.
  const TIconImage* Icon = nullptr;

  // Makes a form of class T, its window and its components, runs its OnCreate and, for the
  // first form, makes it the main form. Reference is set before OnCreate runs.
  template <class T>
  void CreateForm(T*& Reference) {
    T* form = new T(this);
    Reference = form;
    if (!FMainForm) FMainForm = form;
    form->AfterConstruction();
  }

  TForm* MainForm() const { return FMainForm; }
  TDisplay& Display() override { return *FDisplay; }

  // Shows the main form and handles messages until the program is asked to quit. From then
  // on no Synchronize request is served.
  void Run();
  // One turn of the loop: waits for the next event, takes with it the events queued behind it
  // (as many as the display gives a turn, TEventQueue::MaxEventsATurn), handles them and
  // presents what they changed once, then serves the requests that are waiting.
  void HandleMessage();
  // Serves the waiting requests without waiting for an event, as one batch: their methods in
  // arrival order, then one present of everything they drew, then their workers go on.
  void ServeRequests();

  void Terminate();
  bool Terminated() const { return FTerminated; }

 private:
  void Dispatch(const TDisplayEvent& Event);
  void HandleEvents(const TDisplayEvent& First);
  void CheckLost(const TDisplayEvent& Event);
  bool ServeFromSystemLoop() override;
  bool HandleFromSystemLoop(const TDisplayEvent& Event) override;
  const std::string& AppTitle() const override { return Title; }
  const TIconImage* AppIcon() const override { return Icon; }
  void CloseForm(TForm& Form) override;
  void FormDestroyed(TForm& Form) override {
    if (FMainForm == &Form) FMainForm = nullptr;
  }

  std::unique_ptr<TDisplay> FDisplay;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  // Set while an event is being handled: no request is served inside a handler.
  bool FHandling = false;
};

extern TApplication* Application;

// The title a program file gives: its name without folder and extension, the first letter
// as it is and every other ASCII letter in lower case, malformed UTF-8 replaced by U+FFFD.
// A path that names no file ("", "/usr/bin/", ".") gives "korvenel".
std::string TitleFromExecutable(std::string_view Path);

// What to tell the user of a failure: "out of memory" for std::bad_alloc and those derived
// from it, whose what() names only the class, else what() says.
std::string FailureText(const std::exception& Failure);

}  // namespace korvenel
