#pragma once

// The whole program in a Win32 test's own process: its one application on the system's
// display, the program's loop run until something holds, and the program's window made and
// shown for a test. The window's class and globals live in window/, which this folder may not
// include: the test program names them as the fixture's arguments.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Application.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/WinApi.h"
#include "tests/support/WaitLimit.h"
#include "tests/support/Win32TestSupport.h"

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
                     std::chrono::milliseconds Limit = WaitLimit) {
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

// TWindowForm is the window's class, TheForm the global that holds the program's window and
// FreshData the flag that says its arrays hold data no run has sorted. Open() makes and shows
// the window on the system's display; TearDown lets a run the test left going finish first.
template <class TWindowForm, TWindowForm*& TheForm, bool& FreshData>
class TWin32WindowFixture : public ::testing::Test {
 protected:
  void Open() {
    App();
    FreshData = false;
    App().CreateForm(TheForm);
    FForm = TheForm;
    FForm->Show();
    // The form's window class is named after the application's title.
    FWindow = FindWindowW(L"korvenel", nullptr);
    ASSERT_NE(FWindow, nullptr);
  }
  void TearDown() override {
    if (!FForm) return;
    // A failed test may end mid-run; let it finish so no worker outlives its panel.
    EXPECT_TRUE(RunUntil([this] { return FForm->RunningCount() == 0; }));
    delete FForm;
    TheForm = nullptr;
  }

  // The client area's pixels on the screen.
  std::vector<TPixel> Screen() const {
    return ReadClient(FWindow, FForm->ClientWidth, FForm->ClientHeight);
  }

  TWindowForm* FForm = nullptr;
  HWND FWindow = nullptr;
};

}  // namespace korvenel::testing
