// In-memory display only: the loop woken and served at moments the test picks, presents slowed.
// The thread class, the main-thread request queue and the message loop on the in-memory
// display.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/SyncQueue.h"
#include "platform/core/Thread.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/WaitLimit.h"

namespace korvenel {
namespace {

using testing::HeadlessDisplay;
using testing::RunUntil;

// Counts threads destroyed, so a test can wait for a thread that releases itself.
class TReleaseCounter {
 public:
  void Add() {
    std::lock_guard guard(FLock);
    ++FCount;
    FChanged.notify_all();
  }
  bool WaitFor(int Count) {
    std::unique_lock guard(FLock);
    return FChanged.wait_for(guard, testing::WaitLimit, [&] { return FCount >= Count; });
  }
  int Count() {
    std::lock_guard guard(FLock);
    return FCount;
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FCount = 0;
};

// A thread whose body is given by the test.
class TProbeThread : public TThread {
 public:
  using TBody = std::function<void(TProbeThread&)>;
  TProbeThread(TBody Body, TReleaseCounter* Released, const TThreadStartGate& Gate = {})
      : TThread(Gate), FBody(std::move(Body)), FReleased(Released) {
    FreeOnTerminate = true;
  }
  ~TProbeThread() override {
    if (FReleased) FReleased->Add();
  }
  using TThread::Synchronize;

 protected:
  void Execute() override {
    if (FBody) FBody(*this);
  }

 private:
  TBody FBody;
  TReleaseCounter* FReleased;
};

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { HeadlessDisplay(); }
};

TEST_F(ThreadTest, SynchronizeOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  TReleaseCounter released;
  int ended = 0;
  auto* thread = new TProbeThread(nullptr, &released);
  thread->OnTerminate = [&](TObject*) { ++ended; };
  // The thread cannot end before the main thread serves its end, so it is still there.
  thread->Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(RunUntil([&] { return ended == 1; }));
  EXPECT_TRUE(released.WaitFor(1));
}

// A class whose constructor body runs after TThread's: its thread must not start Execute
// before that body has finished.
class TLateThread : public TThread {
 public:
  TLateThread(std::atomic<int>& Seen, TReleaseCounter& Released, const TThreadStartGate& Gate = {})
      : TThread(Gate), FSeen(Seen), FReleased(Released) {
    // Widens the window in which a thread started too early would run.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    FValue = 42;
    FreeOnTerminate = true;
  }
  ~TLateThread() override { FReleased.Add(); }

 protected:
  void Execute() override { FSeen = FValue; }

 private:
  std::atomic<int>& FSeen;
  TReleaseCounter& FReleased;
  int FValue = 0;
};

TEST_F(ThreadTest, ExecuteRunsOnlyOnceTheWholeObjectIsBuilt) {
  std::atomic<int> seen{0};
  TReleaseCounter released;
  int ended = 0;
  auto* thread = new TLateThread(seen, released);
  thread->OnTerminate = [&](TObject*) { ++ended; };
  ASSERT_TRUE(RunUntil([&] { return ended == 1; }));
  EXPECT_EQ(seen.load(), 42);
  EXPECT_TRUE(released.WaitFor(1));
}

TEST_F(ThreadTest, OnTerminateAttachedAfterCreationRunsOnceOnTheMainThreadThenReleases) {
  TReleaseCounter released;
  int ended = 0;
  TObject* sender = nullptr;
  const auto mainThread = std::this_thread::get_id();
  std::thread::id handlerThread;
  // The body makes no request at all: the end is the thread's only contact with the main
  // thread, and the handler is attached after the thread is already running.
  auto* thread = new TProbeThread(nullptr, &released);
  thread->OnTerminate = [&](TObject* Sender) {
    ++ended;
    sender = Sender;
    handlerThread = std::this_thread::get_id();
  };
  ASSERT_TRUE(RunUntil([&] { return ended == 1; }));
  EXPECT_EQ(sender, thread);
  EXPECT_EQ(handlerThread, mainThread);
  ASSERT_TRUE(released.WaitFor(1));
  // Nothing more arrives for it.
  EXPECT_FALSE(RunUntil([&] { return ended > 1; }, std::chrono::milliseconds(50)));
  EXPECT_EQ(ended, 1);
}

TEST_F(ThreadTest, RequestsRunOneAtATimeOnTheMainThreadAndReturnAfterRunning) {
  constexpr int workers = 3;
  constexpr int requests = 300;
  const auto mainThread = std::this_thread::get_id();
  TReleaseCounter released;
  int inside = 0;
  int overlaps = 0;
  int offMain = 0;
  int served[workers] = {};
  std::atomic<int> unseen{0};
  int ended = 0;
  for (int w = 0; w < workers; ++w) {
    auto* thread = new TProbeThread(
        [&, w](TProbeThread& Self) {
          for (int r = 0; r < requests; ++r) {
            int ranHere = -1;
            Self.Synchronize([&] {
              if (++inside != 1) ++overlaps;
              if (std::this_thread::get_id() != mainThread) ++offMain;
              ranHere = ++served[w];
              --inside;
            });
            // The request has run before Synchronize returns.
            if (ranHere != r + 1) ++unseen;
          }
        },
        &released);
    thread->OnTerminate = [&](TObject*) { ++ended; };
  }
  ASSERT_TRUE(RunUntil([&] { return ended == workers; }));
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(offMain, 0);
  EXPECT_EQ(unseen.load(), 0);
  for (int w = 0; w < workers; ++w)
    EXPECT_EQ(served[w], requests);
  EXPECT_TRUE(released.WaitFor(workers));
}

TEST_F(ThreadTest, ThreadsCreatedWhileThePreviousOneIsEndingAreAllServed) {
  // Each thread's end creates the next, so every new thread starts while the one before it
  // has yet to release itself; each makes a few requests of its own.
  constexpr int chain = 200;
  TReleaseCounter released;
  int ended = 0;
  int requests = 0;
  std::function<void()> startNext = [&] {
    auto* thread = new TProbeThread(
        [&](TProbeThread& Self) {
          for (int r = 0; r < 3; ++r)
            Self.Synchronize([&] { ++requests; });
        },
        &released);
    thread->OnTerminate = [&](TObject*) {
      if (++ended < chain) startNext();
    };
  };
  startNext();
  ASSERT_TRUE(RunUntil([&] { return ended == chain; }));
  EXPECT_EQ(requests, 3 * chain);
  EXPECT_TRUE(released.WaitFor(chain));
}

// A serve that starts inside another (a loop entered from a request, as a system's modal loop
// may be) takes the requests that the outer one has not reached: each runs exactly once, in
// arrival order, and every caller is released.
TEST_F(ThreadTest, ANestedServeRunsEachRequestOnceAndReleasesEveryCaller) {
  TSyncQueue& queue = TSyncQueue::Instance();
  constexpr int callerCount = 4;
  std::vector<int> ran;
  TReleaseCounter returned;
  std::vector<std::thread> callers;
  for (int i = 0; i < callerCount; ++i) {
    callers.emplace_back([&, i] {
      queue.Call([&, i] {
        ran.push_back(i);
        if (i == 0) queue.ServePending(nullptr);
      });
      returned.Add();
    });
    // One at a time, so that the arrival order is the callers' order.
    ASSERT_TRUE(queue.WaitForPending(i + 1, testing::WaitLimit));
  }
  EXPECT_TRUE(queue.ServePending(nullptr));
  EXPECT_TRUE(returned.WaitFor(callerCount));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(queue.ServePending(nullptr));
  // Callers left blocked by a fault would keep the test from ending; serve them to join.
  while (returned.Count() < callerCount)
    queue.ServePending(nullptr);
  for (std::thread& caller : callers)
    caller.join();
}

// What the callers of a series of requests saw: the presents made before each method ended
// and before each caller returned. A present here is slow, as a remote display's, so that a
// caller let go before it would return before it ends.
struct TBatchLog {
  explicit TBatchLog(int Callers) : PresentsWhenRan(Callers, -1), PresentsAtReturn(Callers, -1) {}
  void Present() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++Presents;
  }
  std::atomic<int> Presents{0};
  std::vector<int> Ran;
  std::vector<int> PresentsWhenRan;
  std::vector<int> PresentsAtReturn;
  TReleaseCounter Returned;
};

// Starts caller Index, whose request runs Method on the main thread, and waits until its
// request is the Index + 1st waiting, so that the arrival order is the callers' order.
std::thread StartCaller(TBatchLog& Log, int Index, std::function<void()> Method = nullptr) {
  std::thread caller([&Log, Index, method = std::move(Method)] {
    TSyncQueue::Instance().Call([&] {
      Log.Ran.push_back(Index);
      if (method) method();
      Log.PresentsWhenRan[Index] = Log.Presents;
    });
    Log.PresentsAtReturn[Index] = Log.Presents;
    Log.Returned.Add();
  });
  EXPECT_TRUE(TSyncQueue::Instance().WaitForPending(Index + 1, testing::WaitLimit));
  return caller;
}

// The requests that wait are one batch: their methods in arrival order, then one present, and
// only then does any caller go on. A request posted while the batch runs waits for the next.
TEST_F(ThreadTest, WaitingRequestsAreOneBatchShownByOnePresent) {
  TSyncQueue& queue = TSyncQueue::Instance();
  TBatchLog log(4);
  std::vector<std::thread> callers;
  std::thread late;
  callers.push_back(StartCaller(log, 0, [&] {
    late = std::thread([&] {
      queue.Call([&] { log.Ran.push_back(3); });
      log.PresentsAtReturn[3] = log.Presents;
      log.Returned.Add();
    });
    // Linked behind the two of the batch that still wait.
    EXPECT_TRUE(queue.WaitForPending(3, testing::WaitLimit));
  }));
  callers.push_back(StartCaller(log, 1));
  callers.push_back(StartCaller(log, 2));
  EXPECT_TRUE(queue.ServePending([&] { log.Present(); }));
  EXPECT_TRUE(log.Returned.WaitFor(3));
  EXPECT_EQ(log.Ran, (std::vector<int>{0, 1, 2}));
  // Each of the three returns after the batch's one present, and the late one after the next
  // batch's, the second (SlowDisplayLoopTest counts the window's presents of a batch too).
  EXPECT_EQ(log.PresentsAtReturn, (std::vector<int>{1, 1, 1, -1}));
  EXPECT_TRUE(queue.ServePending([&] { log.Present(); }));
  EXPECT_TRUE(log.Returned.WaitFor(4));
  EXPECT_EQ(log.Ran, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(log.PresentsAtReturn[3], 2);
  // Callers left blocked by a fault would keep the test from ending; serve them to join.
  while (log.Returned.Count() < 4)
    queue.ServePending(nullptr);
  for (std::thread& caller : callers)
    caller.join();
  late.join();
}

// Workers that a slow display held back together go on together, but each posts its next
// request a little after the other: the first one wakes the loop, and the batch it takes waits
// a moment for the others, so that the three share the next present instead of one each. The
// wait is bounded (a worker may never come back), so a loaded machine that does not run a
// worker within it splits the batch: the best of three tries counts, while a queue that does
// not wait splits every one.
TEST_F(ThreadTest, CallersLetGoTogetherWhoPostAgainSoonAreOneBatchAgain) {
  TSyncQueue& queue = TSyncQueue::Instance();
  constexpr int callerCount = 3;
  auto attempt = [&] {
    std::atomic<int> presents{0};
    std::atomic<int> ran{0};
    std::vector<int> ranBefore(2, -1);  // the requests run before each present
    auto present = [&] {
      ranBefore[presents] = ran;
      // As slow as a remote display's round trip, which the wait for the others is a part of.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++presents;
    };
    std::vector<std::thread> callers;
    for (int i = 0; i < callerCount; ++i)
      callers.emplace_back([&, i] {
        queue.Call([&] { ++ran; });
        std::this_thread::sleep_for(std::chrono::microseconds(500 * i));
        queue.Call([&] { ++ran; });
      });
    EXPECT_TRUE(queue.WaitForPending(callerCount, testing::WaitLimit));
    EXPECT_TRUE(queue.ServePending(present));
    EXPECT_TRUE(queue.WaitForPending(1, testing::WaitLimit));
    EXPECT_TRUE(queue.ServePending(present));
    // Callers left blocked (by a fault, or split off into batches of their own) are served so
    // that they can be joined.
    while (ran < 2 * callerCount)
      if (!queue.ServePending(nullptr)) std::this_thread::yield();
    for (std::thread& caller : callers)
      caller.join();
    return ranBefore;
  };
  std::vector<int> ranBefore;
  for (int i = 0; i < 3 && ranBefore != std::vector<int>{3, 6}; ++i)
    ranBefore = attempt();
  EXPECT_EQ(ranBefore, (std::vector<int>{3, 6}));
}

// A serve nested in a method (a loop it entered) serves the rest of the batch, presents, and
// lets go of every caller whose method has run, the outer serve's first one among them; the
// caller whose method entered it goes on only after the present that follows its end.
TEST_F(ThreadTest, ANestedServeLetsGoOnlyOfCallersWhoseMethodsRanAndWereShown) {
  TSyncQueue& queue = TSyncQueue::Instance();
  TBatchLog log(4);
  std::vector<std::thread> callers;
  callers.push_back(StartCaller(log, 0));
  callers.push_back(StartCaller(log, 1, [&] {
    EXPECT_TRUE(queue.ServePending([&] { log.Present(); }));
    // The nested serve has let go of the callers before and after this one.
    EXPECT_TRUE(log.Returned.WaitFor(3));
  }));
  callers.push_back(StartCaller(log, 2));
  callers.push_back(StartCaller(log, 3));
  EXPECT_TRUE(queue.ServePending([&] { log.Present(); }));
  EXPECT_TRUE(log.Returned.WaitFor(4));
  EXPECT_EQ(log.Ran, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(log.Presents, 2);
  EXPECT_EQ(log.PresentsWhenRan, (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(log.PresentsAtReturn, (std::vector<int>{1, 2, 1, 1}));
  while (log.Returned.Count() < 4)
    queue.ServePending(nullptr);
  for (std::thread& caller : callers)
    caller.join();
}

TEST(TitleTest, ComesFromTheExecutableName) {
  const struct {
    const char* Path;
    const char* Title;
  } cases[] = {
      {"/usr/bin/korvenel", "korvenel"},
      {"C:\\Apps\\KORVENEL.EXE", "Korvenel"},
      {"./ThreadSort.exe", "Threadsort"},
      {"korvenel", "korvenel"},
      {"/opt/x.y/Sort.Demo.bin", "Sort.demo"},
      {"Z", "Z"},
      {"/opt/.hidden", ".hidden"},
      {"korvenel.", "korvenel"},
      // Names of no file: the program's own name, which the menu entry's StartupWMClass
      // expects as the window's class.
      {"", "korvenel"},
      {"/", "korvenel"},
      {"/usr/local/bin/", "korvenel"},
      {"C:\\Apps\\", "korvenel"},
      {".", "korvenel"},
      {"..", "korvenel"},
      {"/tmp/...", "korvenel"},
      // UTF-8 stays, and only ASCII letters change case; malformed sequences become U+FFFD.
      {"/opt/\xC3\x89TUDE", "\xC3\x89tude"},
      {"SORT\xC3\x89", "Sort\xC3\x89"},
      {"/tmp/K\xFFRVENEL", "K\xEF\xBF\xBDrvenel"},  // a stray byte
      {"ab\xE2\x82", "ab\xEF\xBF\xBD"},             // a cut sequence: one U+FFFD
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "a"},                                                       // cut by the next character
      {"x\xC0\xAF", "x\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong '/'
      {"x\xED\xA0\x80", "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"x\xF4\x90\x80\x80", "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes, well formed
  };
  for (const auto& c : cases)
    EXPECT_EQ(TitleFromExecutable(c.Path), c.Title) << c.Path;
}

// std::bad_alloc's what() names the class; the user is told what happened.
TEST(FailureTextTest, SaysOutOfMemoryForFailedAllocations) {
  EXPECT_EQ(FailureText(std::bad_alloc()), "out of memory");
  EXPECT_EQ(FailureText(std::bad_array_new_length()), "out of memory");
  EXPECT_EQ(FailureText(std::runtime_error("line 3: unknown property")),
            "line 3: unknown property");
}

}  // namespace
}  // namespace korvenel
