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
  FMainThread.store(std::this_thread::get_id());
  FOpen = true;
  if (!FPending.empty() && FWake) FWake();
}

void TSyncQueue::Close() {
  std::lock_guard guard(FLock);
  FOpen = false;
  FWake = nullptr;
}

bool TSyncQueue::IsMainThread() const {
  return std::this_thread::get_id() == FMainThread.load();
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
  // The batch reuses the same two vectors turn after turn, so serving allocates nothing.
  FServing.clear();
  {
    std::lock_guard guard(FLock);
    if (!FOpen) return false;
    FServing.swap(FPending);
  }
  for (size_t i = 0; i < FServing.size(); ++i) {
    TRequest* request = FServing[i];
    (*request->Method)();
    if (AfterEach) AfterEach();
    // The request lives on its caller's stack: it is touched only under the lock, and the
    // caller cannot return before the lock is released.
    std::lock_guard guard(FLock);
    request->Done = true;
    request->Served.notify_one();
    // A method may have ended the program's service; what is left then stays blocked.
    if (!FOpen) {
      FPending.insert(FPending.begin(), FServing.begin() + i + 1, FServing.end());
      break;
    }
  }
  return !FServing.empty();
}

bool TSyncQueue::WaitForPending(size_t Count, std::chrono::milliseconds Limit) {
  std::unique_lock guard(FLock);
  return FPosted.wait_for(guard, Limit, [&] { return FPending.size() >= Count; });
}

}  // namespace korvenel
