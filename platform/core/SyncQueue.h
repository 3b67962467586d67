#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace korvenel {

// The program's one queue of requests to run a method on the main thread. A worker posts a
// request and blocks until the main thread has run it and shown what it drew; the main thread
// serves the requests waiting whenever it takes messages, all of them as one batch: their
// methods one at a time in arrival order, then one present for all of them.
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

  // Runs Method on the main thread and returns once it has run and AfterBatch (given to
  // ServePending) has run after it. Called on the main thread itself, it runs Method at once.
  void Call(const TMethod& Method);

  // Main thread: runs the requests that are waiting now, one at a time, in arrival order, then
  // AfterBatch once (it may be empty), then releases their callers. When a request waits and
  // callers the last batch released have not posted again yet, it first gives them a moment
  // to (half as long as the last AfterBatch took, at most MaxGather), so that the workers a
  // slow display holds back together stay in one batch instead of each taking a round trip of
  // its own. Requests posted while the batch runs wait for the next call, so that a stream of
  // them cannot hold the loop, and none waits for more than one batch. A call made while another is
  // under way (from a loop that a method or AfterBatch entered) serves what is left of the same
  // requests; after its own AfterBatch it releases every caller whose method has run, the outer
  // call's too. None is dropped and none runs twice. Returns whether any request was served.
  bool ServePending(const std::function<void()>& AfterBatch);

  // The longest a batch waits for callers of the one before to post again.
  static constexpr std::chrono::milliseconds MaxGather{10};

  // For tests and benchmarks: waits until at least Count requests are waiting to be served,
  // or Limit has passed, and returns whether they are.
  bool WaitForPending(size_t Count, std::chrono::milliseconds Limit);

 private:
  // A request lives on the stack of the thread that posted it, linked into the queue; it is
  // touched only under the lock, and its thread cannot return before the lock is released.
  struct TRequest {
    const TMethod* Method = nullptr;
    uint64_t Number = 0;  // its place in arrival order
    TRequest* Next = nullptr;
    bool Done = false;
    std::condition_variable Served;
  };

  TSyncQueue() = default;
  // Unlinks the first waiting request if it arrived no later than Last. Under the lock.
  TRequest* TakeFirst(uint64_t Last);
  // Marks every request that has run done and wakes its caller. Under the lock.
  void ReleaseRun();

  mutable std::mutex FLock;
  // The waiting requests, first to last; nothing is allocated to queue one.
  TRequest* FFirst = nullptr;
  TRequest* FLast = nullptr;
  size_t FCount = 0;
  // The requests whose methods have run and whose callers wait for the batch's present,
  // linked through Next in the order they ran.
  TRequest* FRunFirst = nullptr;
  TRequest* FRunLast = nullptr;
  uint64_t FPosts = 0;  // requests posted so far; the number of the latest
  // Callers the last batch released that have not posted since (a post from any caller counts
  // one off), and how long that batch's AfterBatch took.
  size_t FAwaited = 0;
  std::chrono::steady_clock::duration FLastAfterBatch{};
  std::condition_variable FPosted;
  std::function<void()> FWake;
  std::atomic<std::thread::id> FMainThread;
  bool FOpen = false;
};

}  // namespace korvenel
