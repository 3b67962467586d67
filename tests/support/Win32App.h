#pragma once

// The whole program in a Win32 test's own process: its one application on the system's
// display, and the program's loop run until something holds.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/forms/Application.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/WinApi.h"

namespace korvenel::testing {

// The test program's one application, on the system's display, made on first use and never
// destroyed: a failed test may leave workers blocked on the main thread.
inline TApplication& App() {
  static TApplication* application = [] {
    std::string error;
    std::unique_ptr<TDisplay> display = OpenWin32Display(error);
    if (!display) {
      std::fprintf(stderr, "cannot open the display: %s\n", error.c_str());
      std::abort();
    }
    return new TApplication(std::move(display), "tests/korvenel");
  }();
  return *application;
}

inline void CALLBACK WakeTheLoop(HWND, UINT, UINT_PTR Timer, DWORD) {
  KillTimer(nullptr, Timer);
  App().Display().Wake();
}

// Runs the program's loop until Done holds, or Limit has passed (a timer that fires then wakes
// a loop that would wait on). Returns whether Done holds.
inline bool RunUntil(const std::function<bool()>& Done,
                     std::chrono::milliseconds Limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(Limit.count()), WakeTheLoop);
  App().ServeRequests();
  bool done = Done();
  while (!done && std::chrono::steady_clock::now() < deadline) {
    App().HandleMessage();
    done = Done();
  }
  KillTimer(nullptr, timer);
  return done;
}

}  // namespace korvenel::testing
