// The one event queue every display hands its events out through: posted events and the
// system's messages, in order, input before the wake, motion in a row as one move, a bounded
// turn, and a sleep that other threads end. Its source here is a script: a system queue of
// messages, each giving the events it stands for, and a sleep that counts what it was asked.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/forms/EventQueue.h"
#include "tests/support/Events.h"

namespace korvenel {
namespace {

using TKind = TDisplayEvent::TKind;
using testing::Describe;
using TEvents = std::vector<std::string>;

TDisplayEvent Move(int32_t X, int32_t Y) {
  return TDisplayEvent::Pointer(TKind::MouseMove, X, Y);
}
TDisplayEvent Down(int32_t X, int32_t Y) {
  return TDisplayEvent::Pointer(TKind::MouseDown, X, Y);
}
TDisplayEvent Up(int32_t X, int32_t Y) {
  return TDisplayEvent::Pointer(TKind::MouseUp, X, Y);
}
TDisplayEvent Key(TKind Kind, TKey Key) {
  return TDisplayEvent::KeyEvent(Kind, Key);
}

// A system's queue of messages and a sleep, as a display gives them. A message gives its events
// (none for one the program ignores). A sleep returns at once while the system holds a message;
// otherwise it runs the next of Arrivals (what the system or another thread delivers meanwhile)
// and returns what that says, and with none left it blocks until the queue's word changes.
class TScriptedSource : public TEventSource {
 public:
  struct TArrival {
    std::function<void(TEventQueue&)> Deliver;
    bool SystemMayHold = false;
  };

  std::deque<std::vector<TDisplayEvent>> Messages;
  std::deque<TArrival> Arrivals;
  int Looks = 0;  // calls of TakeSystemMessage
  int Sleeps = 0;
  int WakesTaken = 0;
  int Signals = 0;

  bool TakeSystemMessage(TEventQueue& Queue) override {
    ++Looks;
    if (Messages.empty()) return false;
    const std::vector<TDisplayEvent> message = Messages.front();
    Messages.pop_front();
    for (const TDisplayEvent& event : message)
      Queue.Post(event);
    return true;
  }
  bool SystemMotionNext() override {
    return !Messages.empty() && Messages.front().size() == 1 &&
           Messages.front()[0].Kind == TKind::MouseMove;
  }
  bool Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Word, uint32_t Seen) override {
    ++Sleeps;
    if (!Messages.empty()) return true;
    if (!Arrivals.empty()) {
      const TArrival arrival = Arrivals.front();
      Arrivals.pop_front();
      arrival.Deliver(Queue);
      return arrival.SystemMayHold;
    }
    std::unique_lock guard(FLock);
    FChanged.wait(guard, [&] { return Word.load() != Seen; });
    return false;
  }
  void Signal(std::atomic<uint32_t>& Word) override {
    (void)Word;
    {
      const std::lock_guard guard(FLock);
      ++Signals;
    }
    FChanged.notify_one();
  }
  void WakeTaken() override { ++WakesTaken; }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
};

// What the loop takes, turn by turn: a wait, then polls until the turn has no more; the first
// event of each turn marked "> ". Stops at a wait that would sleep with nothing to come.
TEvents TakeAll(TEventQueue& Queue, TScriptedSource& Source) {
  Source.Arrivals.push_back({[](TEventQueue& Q) { Q.Post(TDisplayEvent::Of(TKind::Close)); }});
  TEvents taken;
  for (TDisplayEvent e = Queue.Wait(); e.Kind != TKind::Close; e = Queue.Wait()) {
    taken.push_back("> " + Describe(e));
    while (std::optional<TDisplayEvent> polled = Queue.Poll())
      taken.push_back(Describe(*polled));
  }
  return taken;
}

// One step of a case: an event posted, a message put on the system's queue, or a wake.
struct TStep {
  enum class TWhat { Post, System, Wake } What;
  std::vector<TDisplayEvent> Events;
};
TStep Posted(TDisplayEvent Event) {
  return {TStep::TWhat::Post, {std::move(Event)}};
}
TStep System(std::vector<TDisplayEvent> Events) {
  return {TStep::TWhat::System, std::move(Events)};
}
const TStep Woken{TStep::TWhat::Wake, {}};

struct TOrderCase {
  const char* Name;
  std::vector<TStep> Steps;
  TEvents Taken;
};

// The order the loop takes what is waiting, whatever order it came in.
TEST(EventQueue, WhatWaitsIsTakenInputFirstMotionAsOneMove) {
  const TOrderCase cases[] = {
      {"InputBeforeTheWakeWhicheverCameFirst",
       {Woken, Posted(Down(5, 6)), Posted(Key(TKind::KeyDown, TKey::Space))},
       {"> MouseDown 5,6", "KeyDown Space", "> Wake"}},
      {"InputAfterTheWake",
       {Posted(TDisplayEvent::Of(TKind::FocusIn)), Woken},
       {"> FocusIn", "> Wake"}},
      {"WakesBeforeAWaitAreOne", {Woken, Woken, Woken}, {"> Wake"}},
      {"PostedMotionInARowIsItsLastPosition",
       {Posted(Move(1, 10)), Posted(Move(2, 20)), Posted(Move(5, 50)), Posted(Down(5, 50)),
        Posted(Move(6, 60)), Posted(Move(7, 70)), Posted(Up(7, 70)), Posted(Move(8, 80))},
       {"> MouseMove 5,50", "MouseDown 5,50", "MouseMove 7,70", "MouseUp 7,70", "MouseMove 8,80"}},
      {"SystemMotionInARowIsItsLastPosition",
       {System({Move(1, 1)}), System({Move(2, 2)}), System({Move(3, 3)}), System({Down(3, 3)}),
        System({Move(4, 4)}), System({Move(9, 9)})},
       {"> MouseMove 3,3", "MouseDown 3,3", "MouseMove 9,9"}},
      // Posted events are the system's earlier messages, translated: the run goes on into it.
      {"APostedMoveRunsOnIntoTheSystemsMoves",
       {Posted(Move(1, 1)), System({Move(2, 2)}), System({Move(3, 3)}), System({Up(3, 3)})},
       {"> MouseMove 3,3", "MouseUp 3,3"}},
      // A message the program ignores still stands between two moves.
      {"AMessageWithoutEventsEndsARun",
       {System({Move(1, 1)}), System({}), System({Move(2, 2)})},
       {"> MouseMove 1,1", "MouseMove 2,2"}},
      {"AMessageOfSeveralEventsKeepsTheirOrder",
       {System({TDisplayEvent::ExposeEvent({0, 0, 10, 10}), TDisplayEvent::Of(TKind::FocusIn)}),
        System({Key(TKind::KeyUp, TKey::Tab)})},
       {"> Expose 0,0-10,10", "FocusIn", "KeyUp Tab"}},
      {"PostedEventsComeBeforeTheSystemsMessages",
       {System({Key(TKind::KeyDown, TKey::Enter)}), Posted(Down(1, 2))},
       {"> MouseDown 1,2", "KeyDown Enter"}},
      // Input the system holds behind a wake that has arrived (its message came first).
      {"TheSystemsInputBeforeAnArrivedWake",
       {Woken, System({Key(TKind::KeyDown, TKey::Escape)}), System({Move(4, 4)})},
       {"> KeyDown Escape", "MouseMove 4,4", "> Wake"}},
  };
  for (const TOrderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedSource source;
    TEventQueue queue(source);
    for (const TStep& step : c.Steps)
      switch (step.What) {
        case TStep::TWhat::Post:
          queue.Post(step.Events[0]);
          break;
        case TStep::TWhat::System:
          source.Messages.push_back(step.Events);
          break;
        case TStep::TWhat::Wake:
          queue.Wake();
          break;
      }
    EXPECT_EQ(TakeAll(queue, source), c.Taken);
    EXPECT_TRUE(source.Messages.empty());
    int wakes = 0;
    for (const std::string& e : c.Taken)
      wakes += e == "> Wake" ? 1 : 0;
    EXPECT_EQ(source.WakesTaken, wakes) << "the source is told of each wake handed out";
  }
}

// A turn takes at most MaxEventsATurn events, posted or the system's; the rest wait for the
// next turns, the system's in the system's queue.
TEST(EventQueue, ATurnTakesABoundedBatch) {
  constexpr int max = TEventQueue::MaxEventsATurn;
  for (const bool system : {false, true}) {
    SCOPED_TRACE(system ? "the system's messages" : "posted events");
    TScriptedSource source;
    TEventQueue queue(source);
    constexpr int count = 2 * max + 5;
    for (int i = 0; i < count; ++i) {
      const TDisplayEvent key = Key(i % 2 == 0 ? TKind::KeyDown : TKind::KeyUp, TKey::Other);
      if (system)
        source.Messages.push_back({key});
      else
        queue.Post(key);
    }
    queue.Wake();
    std::vector<int> turns;
    for (TDisplayEvent e = queue.Wait(); e.Kind != TKind::Wake; e = queue.Wait()) {
      int taken = 1;
      while (queue.Poll())
        ++taken;
      turns.push_back(taken);
      const size_t left = system ? source.Messages.size() : queue.Queued();
      EXPECT_EQ(left,
                static_cast<size_t>(count - max * static_cast<int>(turns.size() - 1) - taken));
    }
    EXPECT_EQ(turns, (std::vector<int>{max, max, 5}));
  }
}

// The system is looked at only where something may be there: a sleep that says its system
// holds nothing spares the look, and a wake that has arrived is handed out after one look for
// input behind it. A wait never sleeps while a posted event or a wake waits.
TEST(EventQueue, TheSystemIsLookedAtOnlyWhereSomethingMayBe) {
  const struct {
    const char* Name;
    bool SystemMayHold;  // what the sleep that delivers the wake says
    int Looks;
  } cases[] = {{"SleepSaysNothing", false, 0}, {"SleepSaysItMayHold", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedSource source;
    TEventQueue queue(source);
    source.Arrivals.push_back({[](TEventQueue& Q) { Q.Wake(); }, c.SystemMayHold});
    EXPECT_EQ(Describe(queue.Wait()), "Wake");
    EXPECT_EQ(source.Sleeps, 1);
    EXPECT_EQ(source.Looks, c.Looks);
  }
  TScriptedSource source;
  TEventQueue queue(source);
  queue.Post(Down(1, 1));
  queue.Wake();
  EXPECT_EQ(Describe(queue.Wait()), "MouseDown 1,1");
  EXPECT_EQ(Describe(queue.Wait()), "Wake");
  EXPECT_EQ(source.Sleeps, 0);
  EXPECT_EQ(source.Looks, 1) << "one look for input before the wake";
  // A sleep that finds the system holding a message lets the queue take it.
  source.Arrivals.push_back(
      {[&](TEventQueue&) { source.Messages.push_back({Key(TKind::KeyDown, TKey::Tab)}); }, true});
  EXPECT_EQ(Describe(queue.Wait()), "KeyDown Tab");
  EXPECT_EQ(source.Sleeps, 1);
}

// A waiting thread sleeps until another posts or wakes it, and takes what was sent, in one
// sleep at most: the signal that ends it is not lost between the look and the sleep, and
// nothing wakes it twice.
TEST(EventQueue, AnotherThreadsPostOrWakeEndsTheSleep) {
  TScriptedSource source;
  TEventQueue queue(source);
  for (int round = 0; round < 200; ++round) {
    const bool wake = round % 2 == 0;
    const int sleeps = source.Sleeps;
    std::thread sender([&] {
      if (round % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (wake)
        queue.Wake();
      else
        queue.Post(Up(round, round));
    });
    const TDisplayEvent event = queue.Wait();
    sender.join();
    ASSERT_EQ(event.Kind, wake ? TKind::Wake : TKind::MouseUp) << round;
    EXPECT_EQ(event.X, wake ? 0 : round);
    EXPECT_LE(source.Sleeps - sleeps, 1) << round;
    ASSERT_FALSE(queue.Poll());
  }
  EXPECT_EQ(source.Signals, 200) << "one signal a post or wake";
}

}  // namespace
}  // namespace korvenel
