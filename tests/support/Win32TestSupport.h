#pragma once

// What the Win32 tests share: the client area's pixels read back through GDI, a system menu
// held open while a test looks at what the program does inside the system's menu loop, and
// message boxes found, read and closed from outside.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/Surface.h"
#include "platform/graphics/Types.h"
#include "platform/win32/WinApi.h"

namespace korvenel::testing {

// The client area's pixels as the screen holds them, 0x00RRGGBB, rows top to bottom.
inline std::vector<TPixel> ReadClient(HWND Window, int32_t Width, int32_t Height) {
  BITMAPINFO info = TopDownDib(Width, Height);
  const HDC window = GetDC(Window);
  const HDC memory = CreateCompatibleDC(window);
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, Width, Height, window, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* first = static_cast<const uint32_t*>(bits);
  std::vector<TPixel> pixels(first, first + static_cast<size_t>(Width) * Height);
  for (TPixel& pixel : pixels)
    pixel &= 0xFFFFFF;
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(Window, window);
  return pixels;
}

// The same as a surface, to read as the in-memory display's screen is read.
inline TSurface ClientSurface(HWND Window, int32_t Width, int32_t Height) {
  const std::vector<TPixel> pixels = ReadClient(Window, Width, Height);
  TSurface surface;
  surface.Resize(Width, Height, 0);
  for (int32_t y = 0; y < Height; ++y)
    std::copy_n(pixels.data() + static_cast<size_t>(y) * Width, Width, surface.Row(y));
  return surface;
}

// Covers the client area on the screen with one colour, as a window over it would leave it.
inline void FillClient(HWND Window, TPixel Color) {
  RECT client;
  GetClientRect(Window, &client);
  const HDC dc = GetDC(Window);
  const HBRUSH brush =
      CreateSolidBrush(RGB((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  ReleaseDC(Window, dc);
  GdiFlush();
}

// Whether this thread is in the menu loop of Window's menu.
inline bool InMenuLoop(HWND Window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE) &&
         info.hwndMenuOwner == Window;
}

// The open menu's area in Window's client coordinates, empty when no menu shows.
inline TRect MenuArea(HWND Window) {
  const HWND popup = FindWindowW(L"#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) return {};
  RECT area;
  GetWindowRect(popup, &area);
  MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&area), 2);
  return {area.left, area.top, area.right, area.bottom};
}

// Opens Window's system menu as Alt+Space does: the window's default handling of the command
// runs the menu's loop until the menu closes. From a timer of the window, which only that loop
// dispatches while it runs, Step is called again and again while the menu is open, until it
// returns true; the menu is closed then, and Closed is called once the loop is over. Past the
// time limit the menu is closed and the test fails.
class TSystemMenuSession {
 public:
  TSystemMenuSession(HWND Window, std::function<bool()> Step, std::function<void()> Closed)
      : FWindow(Window), FStep(std::move(Step)), FClosed(std::move(Closed)) {}
  ~TSystemMenuSession() {
    KillTimer(FWindow, TimerId);
    if (Active == this) Active = nullptr;
  }
  TSystemMenuSession(const TSystemMenuSession&) = delete;
  TSystemMenuSession& operator=(const TSystemMenuSession&) = delete;

  // Posts the command: the loop that takes it (the program's) hands it to the window.
  void Start(std::chrono::milliseconds Limit) {
    Arm(Limit);
    PostMessageW(FWindow, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  }

  // Sends the command, and returns once the menu's loop is over.
  void Run(std::chrono::milliseconds Limit) {
    Arm(Limit);
    SendMessageW(FWindow, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    // The menu's loop is over, however it went.
    Advance();
    if (FState == TState::Opening) {
      ADD_FAILURE() << "the system menu did not open";
      FState = TState::Closing;
    }
    if (FState == TState::Closing) Advance();
  }

  bool Opened() const { return FOpened; }
  bool Closed() const { return FState == TState::Closed; }

 private:
  enum class TState { Opening, Open, Closing, Closed };
  static constexpr UINT_PTR TimerId = 0x4B4D;

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (Active) Active->Advance();
  }

  void Advance() {
    const bool open = InMenuLoop(FWindow);
    if (FState != TState::Closing && FState != TState::Closed &&
        std::chrono::steady_clock::now() > FDeadline) {
      ADD_FAILURE() << (open ? "the test's steps did not end while the menu was open"
                             : "the system menu did not open");
      Close();
    }
    switch (FState) {
      case TState::Opening:
        if (!open) break;
        FOpened = true;
        FState = TState::Open;
        [[fallthrough]];
      case TState::Open:
        if (!open) {
          ADD_FAILURE() << "the system menu closed before the test's steps ended";
          FState = TState::Closing;
        } else if (FStep()) {
          Close();
        }
        break;
      case TState::Closing:
        if (open) break;
        KillTimer(FWindow, TimerId);
        FState = TState::Closed;
        FClosed();
        break;
      case TState::Closed:
        break;
    }
  }

  void Arm(std::chrono::milliseconds Limit) {
    Active = this;
    FDeadline = std::chrono::steady_clock::now() + Limit;
    SetTimer(FWindow, TimerId, USER_TIMER_MINIMUM, Tick);
  }

  void Close() {
    EndMenu();
    FState = TState::Closing;
  }

  static inline TSystemMenuSession* Active = nullptr;
  const HWND FWindow;
  const std::function<bool()> FStep;
  const std::function<void()> FClosed;
  std::chrono::steady_clock::time_point FDeadline;
  TState FState = TState::Opening;
  bool FOpened = false;
};

// The top-level windows of process ProcessId, visible or not.
struct TWindowSearch {
  DWORD ProcessId;
  std::vector<HWND> Found;
};

inline BOOL CALLBACK AddWindowOfProcess(HWND Window, LPARAM Search) {
  auto& search = *reinterpret_cast<TWindowSearch*>(Search);
  DWORD owner = 0;
  GetWindowThreadProcessId(Window, &owner);
  if (owner == search.ProcessId) search.Found.push_back(Window);
  return TRUE;
}

inline std::vector<HWND> TopLevelWindowsOf(DWORD ProcessId) {
  TWindowSearch search{ProcessId, {}};
  EnumWindows(AddWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

inline std::wstring WindowText(HWND Window) {
  wchar_t text[512] = {};
  GetWindowTextW(Window, text, 512);
  return text;
}

inline std::wstring ClassNameOf(HWND Window) {
  wchar_t name[256] = {};
  GetClassNameW(Window, name, 256);
  return name;
}

// A visible message box (a dialog of the system's class "#32770") of process ProcessId;
// null when it shows none.
inline HWND FindMessageBox(DWORD ProcessId) {
  for (const HWND window : TopLevelWindowsOf(ProcessId))
    if (IsWindowVisible(window) && ClassNameOf(window) == L"#32770") return window;
  return nullptr;
}

// Polls for a message box of process ProcessId until one shows, Over returns true (the box
// will not come) or Limit has passed; null unless one showed.
inline HWND WaitForMessageBox(DWORD ProcessId, const std::function<bool()>& Over,
                              std::chrono::milliseconds Limit) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  for (;;) {
    if (const HWND box = FindMessageBox(ProcessId)) return box;
    if (Over() || std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// What a message box shows: its caption, its text (the static control 0xFFFF, on Windows and
// Wine alike) and the icon of the static control that shows one, null without one.
struct TMessageBoxView {
  std::wstring Caption;
  std::wstring Text;
  HICON Icon = nullptr;
};

// Takes the icon of a static control that shows one, and ends the search there.
inline BOOL CALLBACK TakeIconOfStatic(HWND Child, LPARAM View) {
  if (lstrcmpiW(ClassNameOf(Child).c_str(), L"Static") != 0 ||
      (GetWindowLongW(Child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
    return TRUE;
  reinterpret_cast<TMessageBoxView*>(View)->Icon =
      reinterpret_cast<HICON>(SendMessageW(Child, STM_GETICON, 0, 0));
  return FALSE;
}

inline TMessageBoxView ReadMessageBox(HWND Box) {
  TMessageBoxView view;
  view.Caption = WindowText(Box);
  wchar_t text[1024] = {};
  GetDlgItemTextW(Box, 0xFFFF, text, 1024);
  view.Text = text;
  EnumChildWindows(Box, TakeIconOfStatic, reinterpret_cast<LPARAM>(&view));
  return view;
}

// Presses the box's OK button, which ends it as the user's click would.
inline void PressOk(HWND Box) {
  PostMessageW(Box, WM_COMMAND, IDOK, 0);
}

}  // namespace korvenel::testing
