#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/forms/Display.h"

namespace korvenel::testing {

// Wakes the display once the deadline has passed, so that a wait for an event that never comes
// ends; the destructor stops it early.
class TWakeAtDeadline {
 public:
  TWakeAtDeadline(TDisplay& Display, std::chrono::milliseconds After)
      : FThread([this, &Display, After] {
          std::unique_lock lock(FMutex);
          if (FStop.wait_for(lock, After, [this] { return FStopped; })) return;
          FPassed = true;
          Display.Wake();
        }) {}
  ~TWakeAtDeadline() {
    {
      std::lock_guard lock(FMutex);
      FStopped = true;
    }
    FStop.notify_one();
    FThread.join();
  }

  bool Passed() {
    std::lock_guard lock(FMutex);
    return FPassed;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FStop;
  bool FStopped = false;
  bool FPassed = false;
  std::thread FThread;  // last, so that it starts after the members it uses
};

}  // namespace korvenel::testing
