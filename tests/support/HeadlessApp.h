#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/forms/Application.h"
#include "platform/headless/HeadlessDisplay.h"
#include "tests/support/SystemFonts.h"

namespace korvenel::testing {

// The density the test program's display starts at; a test may set another
// (THeadlessDisplay::SetPixelsPerInch) before it makes a window.
constexpr int32_t TestPixelsPerInch = 96;

// The text of the test program's display: the system's fonts for a program built with
// KORVENEL_TEST_SYSTEM_FONTS (its layout and captions are those the program shows), the
// in-memory display's boxes, the same on every machine, for the others.
inline std::unique_ptr<TFontEngine> TestFonts() {
#ifdef KORVENEL_TEST_SYSTEM_FONTS
  return ProgramSystemFonts();
#else
  return MakeBoxFonts();
#endif
}

// The display of the application, whichever class of display a test program made it with.
inline THeadlessDisplay*& ApplicationDisplay() {
  static THeadlessDisplay* display = nullptr;
  return display;
}

// The test program's one application, on an in-memory display of TestPixelsPerInch, made on
// first use on the thread that calls this (the test's main thread). It is never destroyed: a
// test may leave workers blocked on the main thread, as the program may at exit.
//
// A test program that needs more of its display than THeadlessDisplay gives names its own
// class derived from it; the first call decides for the whole program, and a later call for
// a class the display is not of stops the program.
template <class TDisplayClass = THeadlessDisplay>
TDisplayClass& HeadlessDisplay() {
  static TDisplayClass* const display = [] {
    if (!ApplicationDisplay()) {
      auto owned =
          std::make_unique<TDisplayClass>(TSize{1280, 1024}, TestPixelsPerInch, TestFonts());
      ApplicationDisplay() = owned.get();
      new TApplication(std::move(owned), "tests/korvenel_tests");
    }
    auto* typed = dynamic_cast<TDisplayClass*>(ApplicationDisplay());
    if (!typed) {
      std::fprintf(stderr, "the test program's display is of another class\n");
      std::abort();
    }
    return typed;
  }();
  return *display;
}

// Runs the message loop until Done holds, or Limit has passed. Returns whether Done holds.
inline bool RunUntil(const std::function<bool()>& Done,
                     std::chrono::milliseconds Limit = std::chrono::seconds(20)) {
  if (!ApplicationDisplay()) HeadlessDisplay();
  THeadlessDisplay& display = *ApplicationDisplay();
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  Application->ServeRequests();
  while (!Done()) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) return false;
    display.SetWaitLimit(std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                         std::chrono::milliseconds(1));
    Application->HandleMessage();
  }
  display.SetWaitLimit(std::nullopt);
  return true;
}

}  // namespace korvenel::testing
