#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvenel {

// The program's one queue of requests to run a method on the main thread. A worker posts a
// request and blocks until the main thread has run it; the main thread serves requests one
// at a time, in arrival order, whenever it takes messages.
//
// The queue is made once and never destroyed: a worker may still be blocked in it while the
// process exits, and nothing it waits on may be released under it.
class TSyncQueue {
 public:
  using TMethod = std::function<void()>;

  static TSyncQueue& Instance();

  // Starts serving for the calling thread, which becomes the main thread. Wake is called,
  // under the queue's lock, whenever a request arrives at an empty queue.
  void Open(std::function<void()> Wake);
  // Serves nothing from now on, for good: requests already waiting and any posted later
  // stay blocked until the process ends. Main thread only.
  void Close();

  bool IsMainThread() const;

  // Runs Method on the main thread and returns once it has run and AfterEach (given to
  // ServePending) has run after it. Called on the main thread itself, it runs Method at once.
  void Call(const TMethod& Method);

  // Main thread: runs every request waiting now, one at a time, AfterEach after each of
  // them, then releases its caller. Returns whether any request was served.
  bool ServePending(const std::function<void()>& AfterEach);

  // For tests and benchmarks: waits until at least Count requests are waiting to be served,
  // or Limit has passed, and returns whether they are.
  bool WaitForPending(size_t Count, std::chrono::milliseconds Limit);

 private:
  struct TRequest {
    const TMethod* Method = nullptr;
    bool Done = false;
    std::condition_variable Served;
  };

  TSyncQueue() = default;

  mutable std::mutex FLock;
  std::vector<TRequest*> FPending;
  // The batch being served; the main thread's alone.
  std::vector<TRequest*> FServing;
  std::condition_variable FPosted;
  std::function<void()> FWake;
  std::atomic<std::thread::id> FMainThread;
  bool FOpen = false;
};

}  // namespace korvenel
