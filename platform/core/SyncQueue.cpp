#include "platform/core/SyncQueue.h"

#include <algorithm>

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
  if (FFirst && FWake) FWake();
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
  request.Number = ++FPosts;
  (FLast ? FLast->Next : FFirst) = &request;
  FLast = &request;
  ++FCount;
  if (FAwaited > 0) --FAwaited;
  // One wake-up per batch: the main thread takes every waiting request when it wakes, and
  // wakes itself again when it leaves requests behind.
  if (FCount == 1 && FOpen && FWake) FWake();
  FPosted.notify_all();
  request.Served.wait(guard, [&] { return request.Done; });
}

TSyncQueue::TRequest* TSyncQueue::TakeFirst(uint64_t Last) {
  TRequest* request = FFirst;
  if (!FOpen || !request || request->Number > Last) return nullptr;
  FFirst = request->Next;
  if (!FFirst) FLast = nullptr;
  --FCount;
  return request;
}

void TSyncQueue::ReleaseRun() {
  FAwaited = 0;
  for (TRequest* request = FRunFirst; request;) {
    // The caller may return and take its record with it as soon as it sees Done.
    TRequest* next = request->Next;
    ++FAwaited;
    request->Done = true;
    request->Served.notify_one();
    request = next;
  }
  FRunFirst = FRunLast = nullptr;
}

// Each request is unlinked under the lock before it runs, so a nested call can only take the
// ones after it. A request that has run joins the list of those run, which the present after
// the batch covers; releasing them all at once after it keeps every caller waiting until its
// exchange is on the screen, and no longer.
bool TSyncQueue::ServePending(const std::function<void()>& AfterBatch) {
  std::unique_lock guard(FLock);
  // A worker let go by the last batch posts its next request within microseconds, but the one
  // that posts first wakes the loop: taking the batch at once would leave the others to a
  // batch, and a round trip to the display, of their own. Not inside a batch under way.
  if (FFirst && FAwaited > 0 && !FRunFirst) {
    const auto limit =
        std::min<std::chrono::steady_clock::duration>(FLastAfterBatch / 2, MaxGather);
    FPosted.wait_for(guard, limit, [&] { return FAwaited == 0; });
  }
  const uint64_t last = FPosts;
  bool served = false;
  // A method may end the program's service; what is left then stays blocked.
  for (TRequest* request = TakeFirst(last); request; request = TakeFirst(last)) {
    guard.unlock();
    (*request->Method)();
    guard.lock();
    request->Next = nullptr;
    (FRunLast ? FRunLast->Next : FRunFirst) = request;
    FRunLast = request;
    served = true;
  }
  if (FRunFirst) {
    guard.unlock();
    const auto began = std::chrono::steady_clock::now();
    if (AfterBatch) AfterBatch();
    const auto took = std::chrono::steady_clock::now() - began;
    guard.lock();
    FLastAfterBatch = took;
    ReleaseRun();
  }
  // Requests that came in meanwhile found the queue not empty and woke nobody.
  if (FFirst && FOpen && FWake) FWake();
  return served;
}

bool TSyncQueue::WaitForPending(size_t Count, std::chrono::milliseconds Limit) {
  std::unique_lock guard(FLock);
  return FPosted.wait_for(guard, Limit, [&] { return FCount >= Count; });
}

}  // namespace korvenel
