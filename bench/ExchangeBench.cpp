// The program's hot paths next to what they cannot go below: one exchange handed to the main
// thread, drawn, presented and handed back, against a bare hand-off (and, on X11, a bare
// XPutImage of the same rows and one XSync); and a full paint of the window against filling
// and presenting the whole client area.
//
//   korvenel_bench [--x11] [Google Benchmark flags]
//
// Without --x11 the program runs on the in-memory display; with it on the X server DISPLAY
// names. Every benchmark is named <display>/<figure>/<bare|program>.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/X11Baseline.h"
#include "platform/forms/Application.h"

namespace korvenel::bench {
namespace {

TProgram Program;
std::unique_ptr<TBareWindow> BareWindow;
// The areas one of the worker's exchanges presents, for the bare present to copy.
std::vector<TRect> ExchangeAreas;

// Every time a thread of this process went to sleep, per iteration: 2 for a hand-off at the
// least (the worker waits for its answer, the main thread for the next request); more when a
// thread also has to wait for a lock or for the X server.
void CountSwitches(benchmark::State& State, int64_t Before) {
  const double switches = static_cast<double>(VoluntarySwitches(getpid()) - Before);
  State.counters["sleeps"] = benchmark::Counter(switches, benchmark::Counter::kAvgIterations);
}

// Runs the benchmark's loop against a bare worker that calls as fast as it is served.
void ServeBareWorker(benchmark::State& State, const std::function<void()>& Each) {
  TBareQueue queue;
  queue.Enter();
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load(std::memory_order_relaxed))
      queue.Call();
    queue.Leave();
  });
  size_t served = 0;
  const int64_t switches = VoluntarySwitches(getpid());
  for (auto _ : State)
    served += queue.ServeBatch(Each);
  CountSwitches(State, switches);
  stop = true;
  while (queue.Workers() > 0)
    queue.ServeBatch(nullptr);
  worker.join();
  State.counters["per_iteration"] =
      benchmark::Counter(static_cast<double>(served), benchmark::Counter::kAvgIterations);
}

void BareRoundTrip(benchmark::State& State) {
  ServeBareWorker(State, nullptr);
}

void BareRoundTripWithPut(benchmark::State& State) {
  ServeBareWorker(State, [] { BareWindow->Put(ExchangeAreas); });
}

// The diagnostic variant: a put and a sync for each area, as a present per area costs.
void BareRoundTripWithSyncEach(benchmark::State& State) {
  ServeBareWorker(State, [] {
    for (const TRect& area : ExchangeAreas)
      BareWindow->Put({&area, 1});
  });
}

void ProgramRoundTrip(benchmark::State& State) {
  const int64_t exchanges = WithExchangeWorker(Program, [&] {
    const int64_t switches = VoluntarySwitches(getpid());
    for (auto _ : State)
      Application->HandleMessage();
    CountSwitches(State, switches);
  });
  State.counters["per_iteration"] =
      benchmark::Counter(static_cast<double>(exchanges), benchmark::Counter::kAvgIterations);
}

void BareFullPaint(benchmark::State& State) {
  TSurface surface;
  surface.Resize(Program.Form->ClientWidth, Program.Form->ClientHeight, 0);
  for (auto _ : State) {
    surface.Fill(surface.Bounds(), 0xF0F0F0);
    const TRect whole = surface.Bounds();
    Program.Display->Inner().PresentAreas(surface, {&whole, 1});
  }
}

void BareX11FullPaint(benchmark::State& State) {
  for (auto _ : State)
    BareWindow->FillAndPutAll(0xF0F0F0);
}

void ProgramFullPaint(benchmark::State& State) {
  for (auto _ : State)
    Program.Form->Repaint();
}

// The areas one exchange of the worker presents, taken from the display's log.
std::vector<TRect> RecordOneExchange() {
  Program.Display->RecordPresented(true);
  Program.Display->TakePresented();
  WithExchangeWorker(Program, [] { Application->HandleMessage(); });
  std::vector<TRect> areas = Program.Display->TakePresented();
  Program.Display->RecordPresented(false);
  return areas;
}

void Register(const std::string& Name, void (*Function)(benchmark::State&)) {
  benchmark::RegisterBenchmark(Name.c_str(), Function)->UseRealTime();
}

void RegisterAll(bool X11) {
  const std::string prefix = X11 ? "x11/" : "headless/";
  Register(prefix + "round_trip/bare", X11 ? BareRoundTripWithPut : BareRoundTrip);
  Register(prefix + "round_trip/program", ProgramRoundTrip);
  if (X11) {
    Register(prefix + "round_trip_sync_each/bare", BareRoundTripWithSyncEach);
    Register(prefix + "hand_off_only/bare", BareRoundTrip);
  }
  Register(prefix + "full_paint/bare", X11 ? BareX11FullPaint : BareFullPaint);
  Register(prefix + "full_paint/program", ProgramFullPaint);
}

}  // namespace
}  // namespace korvenel::bench

int main(int argc, char** argv) {
  using namespace korvenel::bench;
  bool x11 = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--x11") != 0) continue;
    x11 = true;
    for (int j = i; j + 1 < argc; ++j)
      argv[j] = argv[j + 1];
    --argc;
    break;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Program = x11 ? StartX11Program() : StartHeadlessProgram();
  ExchangeAreas = RecordOneExchange();
  if (x11) {
    BareWindow = TBareWindow::Open({Program.Form->ClientWidth, Program.Form->ClientHeight}, false);
    if (!BareWindow) return 1;
  }
  RegisterAll(x11);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
