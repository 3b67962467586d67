#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/Display.h"
#include "platform/forms/EventQueue.h"
#include "platform/win32/Win32Accessibility.h"
#include "platform/win32/WinApi.h"

namespace korvenel {

// The display of the Windows desktop, through the W functions and GDI: the form's window,
// owned by an application window that has the task bar button, and a message-only window that
// Wake posts to. The window procedures translate messages into events posted to the display's
// event queue, whose source is the thread's message queue; while the system runs a loop of its own
// (the window being moved, a menu open), they call the client instead. The form's accessible model
// is answered to WM_GETOBJECT with an IAccessible made on the first such request, and its changes
// are told as WinEvents. Internal to the backend: a program opens it with OpenWin32Display.
class TWin32Display : public TDisplay, private TWin32AccessibleHost, private TEventSource {
 public:
  explicit TWin32Display(HINSTANCE Instance);
  ~TWin32Display() override;
  bool Open(std::string& Error);

  void SetClient(TDisplayClient* Client) override { FClient = Client; }
  TSize ScreenSize() override;
  int32_t PixelsPerInch() override;
  TFontEngine& Fonts() override;
  void LoadSystemColors(TSystemColors& Colors) override;
  void CreateWindow(const TWindowParams& Params) override;
  void ShowWindow() override;
  void DestroyWindow() override;
  TDisplayEvent WaitEvent() override;
  std::optional<TDisplayEvent> PollEvent() override;
  void Wake() override;
  void PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) override;
  void SetAccessibleModel(TAccessibleModel* Model) override;
  void AccessibleChanged(int32_t Index, TAccessibleChange Change) override;
  bool FocusCuesShown() override { return FKeyboardCues || !FFocusHidden; }

  // Win32's fatal-error hook (SetFatalErrorHook), which OpenWin32Display sets: Line in an error
  // box captioned with the application's title, once every open display's windows are gone.
  static void ShowFatalErrorBox(const std::string& Line);

 private:
  // Counts the display's procedures running on this thread's stack, for as long as one runs.
  class TProcedureScope {
   public:
    explicit TProcedureScope(TWin32Display* Display) : FDisplay(Display) {
      if (FDisplay) ++FDisplay->FProcedureDepth;
    }
    ~TProcedureScope() {
      if (FDisplay) --FDisplay->FProcedureDepth;
    }
    TProcedureScope(const TProcedureScope&) = delete;
    TProcedureScope& operator=(const TProcedureScope&) = delete;

   private:
    TWin32Display* const FDisplay;
  };

  // The class of the application's window: registered by Open, used for each window made.
  static constexpr wchar_t AppClassName[] = L"KorvenelApplication";

  // The windows (Win32Window.cpp).
  static HICON SystemIcon();
  bool RegisterWindowClass();
  bool CreateAppWindow(const std::string& Title);

  // The procedures and the loop (Win32Events.cpp).
  static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  static LRESULT CALLBACK AppWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  static LRESULT CALLBACK WakeProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  LRESULT HandleWindowMessage(UINT Message, WPARAM WParam, LPARAM LParam);
  LRESULT HandleAppMessage(UINT Message, WPARAM WParam, LPARAM LParam);
  void Paint();
  std::vector<TRect> UpdateRectangles();
  void WakeArrived();
  void DispatchOwn(MSG& Message);
  bool TakeSystemMessage(TEventQueue& Queue) override;
  bool SystemMotionNext() override;
  bool Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals, uint32_t Seen) override;
  void WakeTaken() override { FWakePending.store(false); }
  bool FromOwnLoop(HWND Window, UINT Message) const;
  // Calls Call with the client; false when there is none or a call into it is running.
  template <class TCall>
  bool CallClient(TCall&& Call) {
    if (!FClient || FInClient) return false;
    FInClient = true;
    const bool done = Call(*FClient);
    FInClient = false;
    return done;
  }
  LRESULT EraseBackground(HDC DC);
  void Push(const TDisplayEvent& Event) { FEvents.Post(Event); }
  void PushMouse(TDisplayEvent::TKind Kind, LPARAM LParam);
  void PushKey(TDisplayEvent::TKind Kind, WPARAM VirtualKey);
  void PushLost(const std::string& Why);

  // Accessibility, focus cues and the system colours (Win32Display.cpp).
  HWND AccessibleWindow() const override { return FWindow; }
  void PostAccessibleRequest(const TDisplayEvent& Request) override;
  LRESULT AnswerGetObject(WPARAM WParam, LPARAM LParam);
  void ReleaseAccessible();
  // The keyboard-cues setting, and the window's focus cues as WM_UPDATEUISTATE sets them.
  void ReadKeyboardCues();
  void InitFocusCues();
  void ShowFocusCuesForKeyboard();
  void UiStateUpdated(WPARAM WParam);
  void RepaintFocused();
  void SystemColorsChanged();

  const HINSTANCE FInstance;
  HWND FWakeWindow = nullptr;
  HWND FAppWindow = nullptr;
  HWND FWindow = nullptr;
  std::wstring FClassName;
  HBRUSH FBackground = nullptr;
  HICON FIcon = nullptr;
  std::unique_ptr<TFontEngine> FFonts;
  bool FPresented = false;
  // Set while a wake message is on its way, so that a flood of wakes posts only one.
  std::atomic<bool> FWakePending{false};
  // Events translated by the window procedures, and the wakes that reached the program's loop.
  TEventQueue FEvents{*this};
  // The table LoadSystemColors filled, filled again when the system's colours change.
  TSystemColors* FColors = nullptr;
  // The form's accessible model, its object once a client has asked for it, and whether this
  // thread's COM was started for it (and so is ended with the display).
  TAccessibleModel* FAccessibleModel = nullptr;
  TWin32Accessible* FAccessible = nullptr;
  bool FComStarted = false;
  // The system shows focus cues always (SPI_GETKEYBOARDCUES), and the window hides its focus
  // cues (UISF_HIDEFOCUS) until the keyboard is used.
  bool FKeyboardCues = true;
  bool FFocusHidden = false;
  // The whole window's fixed size, frame included; zero until the window is made.
  SIZE FFrameSize{};

  // What is called while the system runs a loop of its own; may be null.
  TDisplayClient* FClient = nullptr;
  // Set while a call into the client runs: a loop run under it is not the system's to serve.
  bool FInClient = false;
  // The display's procedures on the stack, and the message WaitEvent is dispatching itself
  // (null when none) with the depth at which it dispatched it.
  int FProcedureDepth = 0;
  const MSG* FDispatching = nullptr;
  int FDispatchDepth = 0;
};

}  // namespace korvenel
