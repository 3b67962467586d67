#include "platform/SyncQueue.h"

namespace korvenel {

TSyncQueue& TSyncQueue::Instance() {
  // Deliberately never destroyed; see the class comment.
  static TSyncQueue* Queue = new TSyncQueue;
  return *Queue;
}

void TSyncQueue::Open(std::function<void()> Wake) {
  std::lock_guard Guard(FLock);
  FWake = std::move(Wake);
  FMainThread = std::this_thread::get_id();
  FOpen = true;
  if (!FPending.empty() && FWake) FWake();
}

void TSyncQueue::Close() {
  std::lock_guard Guard(FLock);
  FOpen = false;
  FWake = nullptr;
}

bool TSyncQueue::IsMainThread() const {
  std::lock_guard Guard(FLock);
  return std::this_thread::get_id() == FMainThread;
}

void TSyncQueue::Call(const TMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  TRequest Request;
  Request.Method = &Method;
  std::unique_lock Guard(FLock);
  FPending.push_back(&Request);
  // One wake-up per batch: the main thread takes every waiting request when it wakes.
  if (FPending.size() == 1 && FOpen && FWake) FWake();
  FPosted.notify_all();
  Request.Served.wait(Guard, [&] { return Request.Done; });
}

bool TSyncQueue::ServePending(const std::function<void()>& AfterEach) {
  std::deque<TRequest*> Batch;
  {
    std::lock_guard Guard(FLock);
    if (!FOpen) return false;
    Batch.swap(FPending);
  }
  for (size_t I = 0; I < Batch.size(); ++I) {
    TRequest* Request = Batch[I];
    {
      // A method may have ended the program's service; what is left then stays blocked.
      std::lock_guard Guard(FLock);
      if (!FOpen) {
        FPending.insert(FPending.begin(), Batch.begin() + I, Batch.end());
        return I > 0;
      }
    }
    (*Request->Method)();
    if (AfterEach) AfterEach();
    // The request lives on its caller's stack: it is touched only under the lock, and the
    // caller cannot return before the lock is released.
    std::lock_guard Guard(FLock);
    Request->Done = true;
    Request->Served.notify_one();
  }
  return !Batch.empty();
}

bool TSyncQueue::WaitForPending(size_t Count, std::chrono::milliseconds Limit) {
  std::unique_lock guard(FLock);
  return FPosted.wait_for(guard, Limit, [&] { return FPending.size() >= Count; });
}

}  // namespace korvenel
