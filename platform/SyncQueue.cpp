#include "platform/SyncQueue.h"

namespace korvenel {

TSyncQueue& TSyncQueue::Instance() {
  // Deliberately never destroyed; see the class comment.
  static TSyncQueue* queue = new TSyncQueue;
  return *queue;
}

void TSyncQueue::Open(std::function<void()> Wake) {
  std::lock_guard guard(FLock);
  FWake = std::move(Wake);
  FMainThread = std::this_thread::get_id();
  FOpen = true;
  if (!FPending.empty() && FWake) FWake();
}

void TSyncQueue::Close() {
  std::lock_guard guard(FLock);
  FOpen = false;
  FWake = nullptr;
}

bool TSyncQueue::IsMainThread() const {
  std::lock_guard guard(FLock);
  return std::this_thread::get_id() == FMainThread;
}

void TSyncQueue::Call(const TMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  TRequest request;
  request.Method = &Method;
  std::unique_lock guard(FLock);
  FPending.push_back(&request);
  // One wake-up per batch: the main thread takes every waiting request when it wakes.
  if (FPending.size() == 1 && FOpen && FWake) FWake();
  FPosted.notify_all();
  request.Served.wait(guard, [&] { return request.Done; });
}

bool TSyncQueue::ServePending(const std::function<void()>& AfterEach) {
  std::deque<TRequest*> batch;
  {
    std::lock_guard guard(FLock);
    if (!FOpen) return false;
    batch.swap(FPending);
  }
  for (size_t I = 0; I < batch.size(); ++I) {
    TRequest* request = batch[I];
    {
      // A method may have ended the program's service; what is left then stays blocked.
      std::lock_guard guard(FLock);
      if (!FOpen) {
        FPending.insert(FPending.begin(), batch.begin() + I, batch.end());
        return I > 0;
      }
    }
    (*request->Method)();
    if (AfterEach) AfterEach();
    // The request lives on its caller's stack: it is touched only under the lock, and the
    // caller cannot return before the lock is released.
    std::lock_guard guard(FLock);
    request->Done = true;
    request->Served.notify_one();
  }
  return !batch.empty();
}

bool TSyncQueue::WaitForPending(size_t Count, std::chrono::milliseconds Limit) {
  std::unique_lock guard(FLock);
  return FPosted.wait_for(guard, Limit, [&] { return FPending.size() >= Count; });
}

}  // namespace korvenel
