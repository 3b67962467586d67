// The web display's events: the page's listeners post them to the display's queue from the
// browser's thread (another thread here), the program's thread waits on it.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "platform/web/WebEvents.h"

namespace korvenel {
namespace {

using TKind = TDisplayEvent::TKind;
using TPageEvent = TWebEvents::TPageEvent;
using TPageKey = TWebEvents::TPageKey;

void Post(TWebEvents& Events, TPageEvent Kind, int32_t X = 0, int32_t Y = 0,
          TPageKey Key = TPageKey::Other) {
  KorvenelWebPost(&Events, static_cast<int32_t>(Kind), X, Y, static_cast<int32_t>(Key));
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
    const std::optional<TDisplayEvent> event =
        TWebEvents::Translate(static_cast<int32_t>(c.Kind), 17, 23, static_cast<int32_t>(c.Key));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Kind, c.Expected);
    EXPECT_EQ(event->Key, c.ExpectedKey);
    const bool pointer = c.Expected == TKind::MouseDown || c.Expected == TKind::MouseUp ||
                         c.Expected == TKind::MouseMove;
    EXPECT_EQ(event->X, pointer ? 17 : 0);
    EXPECT_EQ(event->Y, pointer ? 23 : 0);
  }
  // A key the window does not know is Other; a page shown again exposes the whole window.
  EXPECT_EQ(TWebEvents::Translate(3, 0, 0, 99)->Key, TKey::Other);
  const std::optional<TDisplayEvent> expose =
      TWebEvents::Translate(static_cast<int32_t>(TPageEvent::Exposed), 562, 316, 0);
  ASSERT_TRUE(expose);
  EXPECT_EQ(expose->Kind, TKind::Expose);
  EXPECT_EQ(expose->Areas.Rects(), (std::vector<TRect>{{0, 0, 562, 316}}));
  // A click of an accessible node's element asks for the action of the node X names, the
  // browser's focus entering it for the focus.
  for (const auto& [page, expected] : {std::pair{TPageEvent::Action, TKind::Action},
                                       std::pair{TPageEvent::FocusRequest, TKind::FocusRequest}}) {
    const std::optional<TDisplayEvent> request =
        TWebEvents::Translate(static_cast<int32_t>(page), 7, 0, 0);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Kind, expected);
    EXPECT_EQ(request->Target, 7);
  }
  for (int32_t kind : {-1, 10, 1000})
    EXPECT_FALSE(TWebEvents::Translate(kind, 0, 0, 0)) << kind;
}

// The page's listeners feed the display's queue, and the program's thread sleeps on its word
// until another thread posts or wakes it, and takes what was sent. (The rules the queue hands
// events out by are EventQueueTest's.)
TEST(WebEvents, WaitReturnsWhatAnotherThreadSends) {
  TWebEvents events;
  TEventQueue& queue = events.Queue();
  for (int round = 0; round < 200; ++round) {
    const bool wake = round % 2 == 0;
    std::thread sender([&] {
      if (round % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (wake)
        queue.Wake();
      else
        Post(events, TPageEvent::MouseUp, round, round);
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
