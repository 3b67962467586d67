#include "platform/core/Thread.h"

#include <thread>

#include "platform/core/SyncQueue.h"

namespace korvenel {

TThreadStartGate::~TThreadStartGate() {
  if (FThread) FThread->OpenStartGate();
}

// A thread the system cannot make throws std::system_error from here; the gate is given the
// object only once its thread exists, so it never opens a gate of an object that failed.
TThread::TThread(const TThreadStartGate& Gate) {
  // Nobody joins a program thread: it ends on its own, and the process may exit while it is
  // still blocked on the main thread.
  std::thread(&TThread::ThreadMain, this).detach();
  Gate.FThread = this;
}

TThread::~TThread() = default;

void TThread::OpenStartGate() {
  std::lock_guard guard(FStartLock);
  FStarted = true;
  FStartSignal.notify_one();
}

void TThread::Synchronize(const std::function<void()>& Method) {
  TSyncQueue::Instance().Call(Method);
}

void TThread::DoTerminate() {
  Synchronize([this] {
    if (OnTerminate) OnTerminate(this);
  });
}

void TThread::ThreadMain() {
  {
    std::unique_lock guard(FStartLock);
    FStartSignal.wait(guard, [this] { return FStarted; });
  }
  Execute();
  DoTerminate();
  if (FreeOnTerminate) delete this;
}

}  // namespace korvenel
