#pragma once

// What the benchmarks share: a display that counts what the program asks of it, a bare
// hand-off to compare the program's with, a worker that exchanges two bars for ever, and
// readings of the process from /proc.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/forms/Display.h"
#include "platform/headless/HeadlessDisplay.h"
#include "sorting/SortData.h"
#include "sorting/SortThds.h"
#include "window/ThSort.h"

namespace korvenel::bench {

// Passes everything on to the real display and counts the loop's wake-ups and the presents;
// while recording it also keeps every presented area. The cost is a counter or two a call.
class TCountingDisplay final : public TDisplay {
 public:
  explicit TCountingDisplay(std::unique_ptr<TDisplay> Inner) : FInner(std::move(Inner)) {}

  TSize ScreenSize() override { return FInner->ScreenSize(); }
  int32_t PixelsPerInch() override { return FInner->PixelsPerInch(); }
  TFontEngine& Fonts() override { return FInner->Fonts(); }
  void LoadSystemColors(TSystemColors& Colors) override { FInner->LoadSystemColors(Colors); }
  void CreateWindow(const TWindowParams& Params) override { FInner->CreateWindow(Params); }
  void ShowWindow() override { FInner->ShowWindow(); }
  void DestroyWindow() override { FInner->DestroyWindow(); }
  TDisplayEvent WaitEvent() override;
  std::optional<TDisplayEvent> PollEvent() override { return FInner->PollEvent(); }
  void Wake() override { FInner->Wake(); }
  void PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) override;

  TDisplay& Inner() { return *FInner; }
  // Read from any thread: the idle measurement looks at them from a thread of its own.
  uint64_t WaitCount() const { return FWaits.load(std::memory_order_relaxed); }
  uint64_t PresentCount() const { return FPresents.load(std::memory_order_relaxed); }
  void RecordPresented(bool Record) { FRecording = Record; }
  std::vector<TRect> TakePresented();

 private:
  std::unique_ptr<TDisplay> FInner;
  std::atomic<uint64_t> FWaits{0};
  std::atomic<uint64_t> FPresents{0};
  bool FRecording = false;
  std::vector<TRect> FPresented;
};

// The program as korvenel.cpp makes it, on a display of the caller's choice, with its window
// shown and painted once.
struct TProgram {
  TCountingDisplay* Display = nullptr;
  THeadlessDisplay* Headless = nullptr;  // null on a real display
  TThreadSortForm* Form = nullptr;
};

// Makes the application over Display (wrapped to count), creates the window, shows it and
// handles messages until the first frame is presented. Once per process.
TProgram StartProgram(std::unique_ptr<TDisplay> Display);
// The program on the in-memory display, or on the X server DISPLAY names; exits on failure.
TProgram StartHeadlessProgram();
TProgram StartX11Program();
// Handles messages until Done holds.
void RunUntil(const std::function<bool()>& Done);

// The least a blocking hand-off to the main thread can be: a worker posts a request and
// sleeps until the main thread has served it; the main thread sleeps until a request comes,
// as the program's loop does, then serves every waiting request in turn. One mutex and
// condition variables, as the in-memory display and the program's queue use.
class TBareQueue {
 public:
  // Worker side. A worker enters before its first call and leaves after its last.
  void Enter();
  void Call();
  void Leave();
  // Main side: sleeps until a request waits or no worker is left, then runs Each for every
  // waiting request and releases its caller. Returns how many were served.
  size_t ServeBatch(const std::function<void()>& Each);
  int32_t Workers();

 private:
  struct TRequest {
    bool Done = false;
    std::condition_variable Served;
  };
  std::mutex FLock;
  std::condition_variable FPosted;
  std::vector<TRequest*> FPending;
  std::vector<TRequest*> FBatch;
  int32_t FWorkers = 0;
};

// The element the exchange worker exchanges with the next one: two long bars in the middle
// of the panel, so that each exchange redraws two wide rows.
constexpr int32_t ExchangedIndex = SortDataCount / 3;

// A worker that makes the same exchange of two neighbouring bars on its panel for ever, as a
// bubble sort does, until it is told to stop. Count goes up after each exchange is shown.
class TExchangeWorker : public TSortThread {
 public:
  TExchangeWorker(TPaintBox* PaintBox, std::span<TSharedInt32> Values, std::atomic<int64_t>& Count,
                  const TThreadStartGate& Gate = {});

 protected:
  void SortValues(TSharedInt32* A, int32_t High) override;

 private:
  std::atomic<int64_t>& FCount;
};

// Runs one exchange worker on the bubble sort's panel while Body runs on the main thread;
// afterwards stops it and serves it until it has ended. Returns the exchanges it made.
int64_t WithExchangeWorker(TProgram& Program, const std::function<void()>& Body);

// How many exchanges each strategy makes on Values: bubble, selection, quick.
std::array<int64_t, 3> CountExchanges(const std::vector<int32_t>& Values);

// Readings of this process (or of another, by id) from /proc.
int64_t MonotonicNanos();
// A "Name: value kB"-style field of /proc/<Pid>/status (or .../task/<Tid>/status); -1 if absent.
int64_t StatusField(const std::string& StatusPath, const std::string& Name);
// Sum of voluntary_ctxt_switches over every thread of process Pid.
int64_t VoluntarySwitches(int Pid);

}  // namespace korvenel::bench
