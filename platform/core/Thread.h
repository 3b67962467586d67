#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/core/Object.h"

namespace korvenel {

class TThread;

// Holds a new thread at its start until the whole thread object is built. C++ builds an
// object base class first, so a thread started in TThread's constructor could otherwise run
// a virtual operation of a class whose constructor has not yet run. The gate is a default
// argument of the constructors: a temporary that lives until the end of the full-expression
// that creates the object, after the most derived constructor has returned. A class derived
// from TThread takes a gate as its last constructor parameter, defaulted, and passes it on.
class TThreadStartGate {
 public:
  TThreadStartGate() = default;
  TThreadStartGate(const TThreadStartGate&) = delete;
  TThreadStartGate& operator=(const TThreadStartGate&) = delete;
  ~TThreadStartGate();

 private:
  friend class TThread;
  mutable TThread* FThread = nullptr;
};

// A thread of the program, started when the object is created. Its body is Execute. When
// Execute returns, the thread reports its end on the main thread (OnTerminate), releases
// the object if FreeOnTerminate is set, and ends.
class TThread : public TObject {
 public:
  explicit TThread(const TThreadStartGate& Gate = {});
  ~TThread() override;

  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Asks the thread to stop; the thread's code decides where it looks.
  void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }
  bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }

  // Set before the thread ends; read by the thread at its end.
  bool FreeOnTerminate = false;
  // Called on the main thread when the thread ends, with the thread as its sender. It is
  // read on the main thread at that moment, so it may be attached after creation by code
  // running on the main thread.
  TNotifyEvent OnTerminate;

 protected:
  // The end-of-thread notification: runs OnTerminate on the main thread and waits for it.
  virtual void DoTerminate();
  virtual void Execute() = 0;

  // Runs Method on the main thread and waits until it has run and what it drew is on the
  // screen. On the main thread itself it runs Method at once.
  void Synchronize(const std::function<void()>& Method);

 private:
  friend class TThreadStartGate;
  void OpenStartGate();
  void ThreadMain();

  std::atomic<bool> FTerminated{false};
  std::mutex FStartLock;
  std::condition_variable FStartSignal;
  bool FStarted = false;
};

}  // namespace korvenel
