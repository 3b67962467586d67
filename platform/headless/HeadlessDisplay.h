#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/forms/Display.h"
#include "platform/forms/EventQueue.h"
#include "platform/headless/HeadlessFonts.h"

namespace korvenel {

// A display in memory, for tests and benchmarks: a screen of a given size and density, one
// window whose presented pixels can be read back, and events injected by the test. Its text
// is drawn by the font engine it is given: its own box glyphs unless a test needs others. Its
// events are those the test posts, and the main thread sleeps on a condition variable.
class THeadlessDisplay : public TDisplay, private TEventSource {
 public:
  explicit THeadlessDisplay(TSize ScreenSize = {1024, 768}, int32_t PixelsPerInch = 96,
                            std::unique_ptr<TFontEngine> Fonts = MakeBoxFonts());

  TSize ScreenSize() override { return FScreenSize; }
  int32_t PixelsPerInch() override { return FPixelsPerInch; }
  // Stands for a change of the system's text density setting, seen by forms made afterwards.
  void SetPixelsPerInch(int32_t Density) { FPixelsPerInch = Density; }
  TFontEngine& Fonts() override { return *FFonts; }
  void CreateWindow(const TWindowParams& Params) override;
  void ShowWindow() override;
  void DestroyWindow() override;
  TDisplayEvent WaitEvent() override;
  std::optional<TDisplayEvent> PollEvent() override;
  void Wake() override;
  void PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) override;

  // The accessible model, as a bridge to assistive technology would read it; null when none.
  void SetAccessibleModel(TAccessibleModel* Model) override { FAccessible = Model; }
  TAccessibleModel* AccessibleModel() const { return FAccessible; }
  // The model's changes, in order, since the last call; kept only while recording.
  struct TAccessibleNotice {
    int32_t Index = 0;
    TAccessibleChange Change = TAccessibleChange::Enabled;
    bool operator==(const TAccessibleNotice&) const = default;
  };
  void AccessibleChanged(int32_t Index, TAccessibleChange Change) override;
  void RecordAccessible(bool Record) { FRecordingAccessible = Record; }
  std::vector<TAccessibleNotice> TakeAccessibleChanges();

  // Any thread: queues an event for the main thread.
  void PostEvent(const TDisplayEvent& Event);
  void PostClick(int32_t X, int32_t Y);
  void PostKey(TKey Key);

  // A safety net for tests: a wait longer than Limit returns a Wake event, as a display may
  // do at any time, so that a test waiting for something that never comes can stop.
  void SetWaitLimit(std::optional<std::chrono::milliseconds> Limit) { FWaitLimit = Limit; }

  // Stands for a slow display (a remote X server, say): each update takes Delay to reach the
  // screen, during which the main thread waits, as it would for the real one.
  void SetPresentDelay(std::chrono::microseconds Delay) { FPresentDelay = Delay; }
  // Events posted and not yet taken by WaitEvent.
  size_t QueuedEvents();

  // What the screen shows of the window: the pixels presented so far.
  const TSurface& Screen() const { return FScreen; }
  const TWindowParams& Params() const { return FParams; }
  bool WindowShown() const { return FShown; }
  // The window's top-left corner on the screen. A headless window has no frame.
  TPoint WindowOrigin() const { return FOrigin; }
  // Every area presented, in order, since the last call; kept only while recording.
  void RecordPresented(bool Record) { FRecording = Record; }
  std::vector<TRect> TakePresented();
  // Areas presented so far, and updates: calls of PresentAreas, each of which a slow display
  // waits for once.
  uint64_t PresentCount() const { return FPresentCount; }
  uint64_t UpdateCount() const { return FUpdateCount; }

 private:
  const TSize FScreenSize;
  int32_t FPixelsPerInch;
  const std::unique_ptr<TFontEngine> FFonts;
  TWindowParams FParams;
  bool FWindowExists = false;
  bool FShown = false;
  TPoint FOrigin;
  TSurface FScreen;
  std::vector<TRect> FPresented;
  bool FRecording = false;
  uint64_t FPresentCount = 0;
  uint64_t FUpdateCount = 0;
  std::optional<std::chrono::milliseconds> FWaitLimit;
  std::chrono::microseconds FPresentDelay{0};
  TAccessibleModel* FAccessible = nullptr;
  bool FRecordingAccessible = false;
  std::vector<TAccessibleNotice> FAccessibleChanges;

  bool Sleep(TEventQueue& Queue, const std::atomic<uint32_t>& Signals, uint32_t Seen) override;
  void Signal(std::atomic<uint32_t>& Signals) override;

  TEventQueue FEvents{*this};
  std::mutex FSleepLock;
  std::condition_variable FArrived;
};

}  // namespace korvenel
