// The web display's event queue: the page's listeners post to it from the browser's thread
// (another thread here), the program's thread waits on it.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/web/WebEvents.h"

namespace korvenel {
namespace {

using TKind = TDisplayEvent::TKind;
using TPageEvent = TWebEventQueue::TPageEvent;
using TPageKey = TWebEventQueue::TPageKey;

void Post(TWebEventQueue& Queue, TPageEvent Kind, int32_t X = 0, int32_t Y = 0,
          TPageKey Key = TPageKey::Other) {
  KorvenelWebPost(&Queue, static_cast<int32_t>(Kind), X, Y, static_cast<int32_t>(Key));
}

// Every number the page sends, as the event the program sees.
TEST(WebEvents, PageNumbersBecomeTheirEvents) {
  const struct {
    TPageEvent Kind;
    TPageKey Key;
    TKind Expected;
    TKey ExpectedKey;
  } cases[] = {
      {TPageEvent::MouseDown, TPageKey::Other, TKind::MouseDown, TKey::None},
      {TPageEvent::MouseUp, TPageKey::Other, TKind::MouseUp, TKey::None},
      {TPageEvent::MouseMove, TPageKey::Other, TKind::MouseMove, TKey::None},
      {TPageEvent::KeyDown, TPageKey::Space, TKind::KeyDown, TKey::Space},
      {TPageEvent::KeyDown, TPageKey::Enter, TKind::KeyDown, TKey::Enter},
      {TPageEvent::KeyUp, TPageKey::Tab, TKind::KeyUp, TKey::Tab},
      {TPageEvent::KeyUp, TPageKey::Escape, TKind::KeyUp, TKey::Escape},
      {TPageEvent::KeyDown, TPageKey::Other, TKind::KeyDown, TKey::Other},
      {TPageEvent::FocusIn, TPageKey::Other, TKind::FocusIn, TKey::None},
      {TPageEvent::FocusOut, TPageKey::Other, TKind::FocusOut, TKey::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    const std::optional<TDisplayEvent> event = TWebEventQueue::Translate(
        static_cast<int32_t>(c.Kind), 17, 23, static_cast<int32_t>(c.Key));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Kind, c.Expected);
    EXPECT_EQ(event->Key, c.ExpectedKey);
    const bool pointer = c.Expected == TKind::MouseDown || c.Expected == TKind::MouseUp ||
                         c.Expected == TKind::MouseMove;
    EXPECT_EQ(event->X, pointer ? 17 : 0);
    EXPECT_EQ(event->Y, pointer ? 23 : 0);
  }
  // A key the window does not know is Other; a page shown again exposes the whole window.
  EXPECT_EQ(TWebEventQueue::Translate(3, 0, 0, 99)->Key, TKey::Other);
  const std::optional<TDisplayEvent> expose =
      TWebEventQueue::Translate(static_cast<int32_t>(TPageEvent::Exposed), 562, 316, 0);
  ASSERT_TRUE(expose);
  EXPECT_EQ(expose->Kind, TKind::Expose);
  EXPECT_EQ(expose->Areas.Rects(), (std::vector<TRect>{{0, 0, 562, 316}}));
  // A click of an accessible node's element asks for the action of the node X names, the
  // browser's focus entering it for the focus.
  for (const auto& [page, expected] : {std::pair{TPageEvent::Action, TKind::Action},
                                       std::pair{TPageEvent::FocusRequest, TKind::FocusRequest}}) {
    const std::optional<TDisplayEvent> request =
        TWebEventQueue::Translate(static_cast<int32_t>(page), 7, 0, 0);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Kind, expected);
    EXPECT_EQ(request->Target, 7);
  }
  for (int32_t kind : {-1, 10, 1000})
    EXPECT_FALSE(TWebEventQueue::Translate(kind, 0, 0, 0)) << kind;
}

// Input first, the wake once nothing else is queued; polling leaves the wake pending.
TEST(WebEvents, QueuedEventsComeBeforeTheWakeWhichOnlyWaitingTakes) {
  TWebEventQueue queue;
  queue.Wake();
  Post(queue, TPageEvent::MouseDown, 5, 6);
  Post(queue, TPageEvent::KeyDown, 0, 0, TPageKey::Space);
  EXPECT_EQ(queue.Wait().Kind, TKind::MouseDown);
  const std::optional<TDisplayEvent> key = queue.Poll();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->Kind, TKind::KeyDown);
  EXPECT_FALSE(queue.Poll());
  EXPECT_EQ(queue.Wait().Kind, TKind::Wake);
  // Two wakes before a wait are one.
  queue.Wake();
  queue.Wake();
  EXPECT_EQ(queue.Wait().Kind, TKind::Wake);
  Post(queue, TPageEvent::FocusIn);
  EXPECT_EQ(queue.Wait().Kind, TKind::FocusIn);
  EXPECT_FALSE(queue.Poll());
}

// Motion in a row is its last position; motion on either side of a press stays apart.
TEST(WebEvents, MotionInARowIsItsLastPosition) {
  TWebEventQueue queue;
  for (int32_t x = 1; x <= 5; ++x)
    Post(queue, TPageEvent::MouseMove, x, 10 * x);
  Post(queue, TPageEvent::MouseDown, 5, 50);
  Post(queue, TPageEvent::MouseMove, 6, 60);
  Post(queue, TPageEvent::MouseMove, 7, 70);
  Post(queue, TPageEvent::MouseUp, 7, 70);
  Post(queue, TPageEvent::MouseMove, 8, 80);
  std::vector<TDisplayEvent> taken{queue.Wait()};
  while (std::optional<TDisplayEvent> event = queue.Poll())
    taken.push_back(*event);
  const struct {
    TKind Kind;
    int32_t X, Y;
  } expected[] = {{TKind::MouseMove, 5, 50},
                  {TKind::MouseDown, 5, 50},
                  {TKind::MouseMove, 7, 70},
                  {TKind::MouseUp, 7, 70},
                  {TKind::MouseMove, 8, 80}};
  ASSERT_EQ(taken.size(), std::size(expected));
  for (size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(taken[i].Kind, expected[i].Kind);
    EXPECT_EQ(taken[i].X, expected[i].X);
    EXPECT_EQ(taken[i].Y, expected[i].Y);
  }
}

// A waiting thread sleeps until another posts or wakes it, and takes what was sent.
TEST(WebEvents, WaitReturnsWhatAnotherThreadSends) {
  TWebEventQueue queue;
  for (int round = 0; round < 200; ++round) {
    const bool wake = round % 2 == 0;
    std::thread sender([&] {
      if (round % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (wake)
        queue.Wake();
      else
        Post(queue, TPageEvent::MouseUp, round, round);
    });
    const TDisplayEvent event = queue.Wait();
    sender.join();
    ASSERT_EQ(event.Kind, wake ? TKind::Wake : TKind::MouseUp) << round;
    if (!wake) EXPECT_EQ(event.X, round);
    ASSERT_FALSE(queue.Poll());
  }
}

}  // namespace
}  // namespace korvenel
