#include "platform/headless/HeadlessDisplay.h"

#include <thread>
#include <utility>

namespace korvenel {

THeadlessDisplay::THeadlessDisplay(TSize ScreenSize, int32_t PixelsPerInch,
                                   std::unique_ptr<TFontEngine> Fonts)
    : FScreenSize(ScreenSize), FPixelsPerInch(PixelsPerInch), FFonts(std::move(Fonts)) {}

void THeadlessDisplay::CreateWindow(const TWindowParams& Params) {
  FParams = Params;
  FWindowExists = true;
  FScreen.Resize(Params.ClientWidth, Params.ClientHeight, Params.Background);
  FScreen.TakeDirty();
}

void THeadlessDisplay::ShowWindow() {
  if (!FWindowExists || FShown) return;
  FShown = true;
  FOrigin = CenteredOrigin(FScreenSize, {FParams.ClientWidth, FParams.ClientHeight});
  // A window that appears must be painted, as on any real display.
  TDisplayEvent expose;
  expose.Kind = TDisplayEvent::TKind::Expose;
  expose.Area = FScreen.Bounds();
  PostEvent(expose);
}

void THeadlessDisplay::DestroyWindow() {
  FWindowExists = false;
  FShown = false;
}

void THeadlessDisplay::PostEvent(const TDisplayEvent& Event) {
  std::lock_guard guard(FLock);
  FEvents.push_back(Event);
  FArrived.notify_one();
}

void THeadlessDisplay::PostClick(int32_t X, int32_t Y) {
  TDisplayEvent event;
  event.X = X;
  event.Y = Y;
  event.Kind = TDisplayEvent::TKind::MouseDown;
  PostEvent(event);
  event.Kind = TDisplayEvent::TKind::MouseUp;
  PostEvent(event);
}

void THeadlessDisplay::PostKey(TKey Key) {
  TDisplayEvent event;
  event.Key = Key;
  event.Kind = TDisplayEvent::TKind::KeyDown;
  PostEvent(event);
  event.Kind = TDisplayEvent::TKind::KeyUp;
  PostEvent(event);
}

void THeadlessDisplay::Wake() {
  std::lock_guard guard(FLock);
  FWakePending = true;
  FArrived.notify_one();
}

// Posted events go first: the program serves the waiting requests after every event it takes,
// so a request waits at most one event, and an event never waits behind requests.
TDisplayEvent THeadlessDisplay::WaitEvent() {
  std::unique_lock guard(FLock);
  const auto ready = [this] { return FWakePending || !FEvents.empty(); };
  if (FWaitLimit)
    FArrived.wait_for(guard, *FWaitLimit, ready);
  else
    FArrived.wait(guard, ready);
  TDisplayEvent event;
  if (FEvents.empty()) {
    FWakePending = false;
    event.Kind = TDisplayEvent::TKind::Wake;
    return event;
  }
  event = FEvents.front();
  FEvents.pop_front();
  return event;
}

size_t THeadlessDisplay::QueuedEvents() {
  std::lock_guard guard(FLock);
  return FEvents.size();
}

void THeadlessDisplay::Present(const TSurface& Surface, const TRect& Area) {
  const TRect area = Area.Intersect(FScreen.Bounds()).Intersect(Surface.Bounds());
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    std::copy(Surface.Row(y) + area.Left, Surface.Row(y) + area.Right, FScreen.Row(y) + area.Left);
  ++FPresentCount;
  if (FRecording) FPresented.push_back(area);
}

// The areas of one update reach the screen together: a slow display waits once for them.
void THeadlessDisplay::PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) {
  for (const TRect& area : Areas)
    Present(Surface, area);
  if (FPresentDelay.count() > 0) std::this_thread::sleep_for(FPresentDelay);
}

std::vector<TRect> THeadlessDisplay::TakePresented() {
  std::vector<TRect> presented;
  presented.swap(FPresented);
  return presented;
}

}  // namespace korvenel
