/*
 * Wraps a display in a counter, starts the program on it once, and supplies the yardsticks its
 * speed is held against. The calling thread drives everything: it handles messages until a
 * condition holds, first to get the opening frame presented and later to let an exchange worker
 * wind down. The bare queue does the same kind of hand-off with one mutex and condition variables,
 * without the program. The remaining functions count a data set's exchanges without threads or
 * drawing and read the clock and /proc.
 */
#include "bench/BenchSupport.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/core/EmbeddedFile.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Icon.h"
#include "platform/system/SystemDisplay.h"
#include "sorting/SortStrategies.h"

namespace korvenel {
KORVENEL_EMBEDDED_FILE(MAINICON)
}

namespace korvenel::bench {

// ---------------------------------------------------------------------------------------------
// The counting display
// ---------------------------------------------------------------------------------------------

TDisplayEvent TCountingDisplay::WaitEvent() {
  TDisplayEvent event = FInner->WaitEvent();
  FWaits.fetch_add(1, std::memory_order_relaxed);
  return event;
}

void TCountingDisplay::PresentAreas(const TSurface& Surface, std::span<const TRect> Areas) {
  FInner->PresentAreas(Surface, Areas);
  // Counts areas, not calls: a call with two areas adds 2 and one with none adds nothing.
  FPresents.fetch_add(Areas.size(), std::memory_order_relaxed);
  if (FRecording) FPresented.insert(FPresented.end(), Areas.begin(), Areas.end());
}

std::vector<TRect> TCountingDisplay::TakePresented() {
  std::vector<TRect> presented;
  // The swap leaves the log empty, so the next call returns only areas presented after this one.
  presented.swap(FPresented);
  return presented;
}

// ---------------------------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------------------------

void RunUntil(const std::function<bool()>& Done) {
  // Done is tested before each message, so a condition that already holds handles none.
  while (!Done())
    Application->HandleMessage();
}

TProgram StartProgram(std::unique_ptr<TDisplay> Display) {
  TProgram program;
  auto counting = std::make_unique<TCountingDisplay>(std::move(Display));
  // Taken before the move below; moving the unique_ptr hands over ownership but leaves the object
  // at the same address.
  program.Display = counting.get();
  program.Headless = dynamic_cast<THeadlessDisplay*>(&counting->Inner());
  // Never destroyed: workers may still be blocked on the main thread when the process ends.
  auto* application = new TApplication(std::move(counting), "korvenel");
  // Static because the application keeps a pointer to it after this function returns.
  static const TIconImage icon = LoadIconImage(MAINICONBytes());
  application->Icon = &icon;
  application->CreateForm(ThreadSortForm);
  program.Form = ThreadSortForm;
  program.Form->Show();
  TCountingDisplay* display = program.Display;
  RunUntil([display] { return display->PresentCount() > 0; });
  return program;
}

TProgram StartHeadlessProgram() {
  return StartProgram(std::make_unique<THeadlessDisplay>(TSize{1280, 1024}, 96));
}

TProgram StartX11Program() {
  std::string error;
  std::unique_ptr<TDisplay> display = OpenSystemDisplay(error);
  if (!display) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return StartProgram(std::move(display));
}

// ---------------------------------------------------------------------------------------------
// The bare hand-off
// ---------------------------------------------------------------------------------------------

void TBareQueue::Enter() {
  std::lock_guard guard(FLock);
  ++FWorkers;
}

void TBareQueue::Leave() {
  std::lock_guard guard(FLock);
  --FWorkers;
  // Wakes a ServeBatch that sleeps with nothing pending, so that it can see the last worker go.
  FPosted.notify_one();
}

int32_t TBareQueue::Workers() {
  std::lock_guard guard(FLock);
  return FWorkers;
}

void TBareQueue::Call() {
  // Lives on the caller's stack while the queue holds a pointer to it, which works because Call
  // returns only after Done is set.
  TRequest request;
  std::unique_lock guard(FLock);
  FPending.push_back(&request);
  // ServeBatch sleeps only while nothing is pending, so only the request that ends the emptiness
  // has to wake it.
  if (FPending.size() == 1) FPosted.notify_one();
  request.Served.wait(guard, [&] { return request.Done; });
}

size_t TBareQueue::ServeBatch(const std::function<void()>& Each) {
  {
    std::unique_lock guard(FLock);
    FPosted.wait(guard, [this] { return !FPending.empty() || FWorkers == 0; });
    // FBatch was cleared by the previous call, so FPending becomes empty and requests posted
    // during serving wait for the next batch.
    FBatch.swap(FPending);
  }
  const size_t served = FBatch.size();
  for (TRequest* request : FBatch) {
    if (Each) Each();
    // Taken after Each, so other workers can post meanwhile. It is held across the notify because
    // the caller destroys the request, condition variable included, once it can reacquire the
    // lock.
    std::lock_guard guard(FLock);
    request->Done = true;
    request->Served.notify_one();
  }
  FBatch.clear();
  return served;
}

// ---------------------------------------------------------------------------------------------
// The exchange worker
// ---------------------------------------------------------------------------------------------

TExchangeWorker::TExchangeWorker(TPaintBox* PaintBox, std::span<TSharedInt32> Values,
                                 std::atomic<int64_t>& Count, const TThreadStartGate& Gate)
    : TSortThread(PaintBox, Values, Gate), FCount(Count) {}

void TExchangeWorker::SortValues(TSharedInt32* A, int32_t High) {
  // The exchange also touches the next element, so High must be at least ExchangedIndex + 1.
  if (High <= ExchangedIndex) return;
  while (!Terminated()) {
    ExchangeValues(*this, A, ExchangedIndex, ExchangedIndex + 1);
    FCount.fetch_add(1, std::memory_order_relaxed);
  }
}

int64_t WithExchangeWorker(TProgram& Program, const std::function<void()>& Body) {
  static TSortData values;
  values[ExchangedIndex] = 160;
  values[ExchangedIndex + 1] = 40;
  std::atomic<int64_t> count{0};
  bool ended = false;
  auto* worker = new TExchangeWorker(Program.Form->BubbleSortBox, values, count);
  worker->OnTerminate = [&ended](TObject*) { ended = true; };
  Body();
  worker->Terminate();
  // The worker and its handler hold references to count and ended, so this frame must outlast
  // them. Exchanges made between Body's return and the worker's end are counted too.
  RunUntil([&ended] { return ended; });
  return count.load();
}

// ---------------------------------------------------------------------------------------------
// Counting a data set's exchanges
// ---------------------------------------------------------------------------------------------

namespace {

// Takes the thread's place in the sort templates: it never asks them to stop, and a reported swap
// only raises the count.
struct TCountingHost {
  int64_t Exchanges = 0;
  void ReportSwap(int32_t, int32_t, int32_t, int32_t) { ++Exchanges; }
  bool Terminated() const { return false; }
};

template <class TSort>
int64_t ExchangesOf(std::vector<int32_t> Values, TSort Sort) {
  TCountingHost host;
  Sort(host, Values, static_cast<int32_t>(Values.size()) - 1);
  return host.Exchanges;
}

}  // namespace

std::array<int64_t, 3> CountExchanges(const std::vector<int32_t>& Values) {
  using TValues = std::vector<int32_t>;
  return {ExchangesOf(Values, BubbleSortValues<TCountingHost, TValues>),
          ExchangesOf(Values, SelectionSortValues<TCountingHost, TValues>),
          ExchangesOf(Values, QuickSortValues<TCountingHost, TValues>)};
}

// ---------------------------------------------------------------------------------------------
// Readings from /proc
// ---------------------------------------------------------------------------------------------

int64_t MonotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The colon in the key keeps a name from matching a longer one that starts with it. atoll skips
// the blanks and stops at the unit, so "VmHWM:   5120 kB" gives 5120. A file that cannot be opened
// yields no lines and so -1.
int64_t StatusField(const std::string& StatusPath, const std::string& Name) {
  std::ifstream status(StatusPath);
  std::string line;
  const std::string key = Name + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::atoll(line.c_str() + key.size());
  return -1;
}

int64_t VoluntarySwitches(int Pid) {
  const std::string tasks = "/proc/" + std::to_string(Pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  int64_t sum = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int64_t switches =
        StatusField(tasks + "/" + entry->d_name + "/status", "voluntary_ctxt_switches");
    // A thread can end between the listing and the read, which gives -1 and must not lower the
    // sum. Threads already gone are not listed, so their switches drop out of later readings.
    if (switches > 0) sum += switches;
  }
  closedir(dir);
  return sum;
}

}  // namespace korvenel::bench
