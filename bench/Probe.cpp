// The measurements that are whole runs of the program in this process rather than loops of
// one operation. Each prints lines of "<name> <value>" for the report. The real program, run
// as a process and driven from outside, is measured by bench/outside.py.
//
//   korvenel_probe startup headless|x11 RUNS   start-up to the first presented frame
//   korvenel_probe race headless|x11 RUNS      whole races, and the peak memory of the run
//
// The start-up figure spawns this program again in one of the modes below, which print the
// moment they reach their first frame and their peak memory:
//   first-frame headless|x11   the program itself, as korvenel.cpp starts it
//   bare-start                 nothing at all: the cost of starting a process of this size
//   bare-first-frame W H       a window of W by H mapped and filled with Xlib alone

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/X11Baseline.h"
#include "platform/forms/Application.h"

extern char** environ;

namespace korvenel::bench {
namespace {

// ---------------------------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------------------------

std::string Prefix;  // "headless/" or "x11/"

[[noreturn]] void Fail(const std::string& What) {
  std::fprintf(stderr, "korvenel_probe: %s\n", What.c_str());
  std::exit(1);
}

// A figure that could not be measured (a count read from /proc as -1, a rate of no time) ends
// the probe rather than reaching the report.
void Print(const std::string& Name, double Value) {
  if (!std::isfinite(Value) || Value < 0) Fail(Prefix + Name + " could not be measured");
  std::printf("%s%s %.6g\n", Prefix.c_str(), Name.c_str(), Value);
}

double Median(std::vector<double> Values, const std::string& Name) {
  if (Values.empty()) Fail(Prefix + Name + ": no measurements");
  std::sort(Values.begin(), Values.end());
  const size_t middle = Values.size() / 2;
  return Values.size() % 2 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

int64_t PeakKilobytes() {
  return StatusField("/proc/self/status", "VmHWM");
}

TProgram Start(const std::string& Display) {
  return Display == "x11" ? StartX11Program() : StartHeadlessProgram();
}

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

// The child's report besides the moment of its first frame: its peak memory and window size.
struct TChildReport {
  int64_t PeakKilobytes = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

void ReportFrame(int32_t Width, int32_t Height) {
  std::printf("%lld %lld %d %d\n", static_cast<long long>(MonotonicNanos()),
              static_cast<long long>(PeakKilobytes()), Width, Height);
  std::fflush(stdout);
}

// Starts this program again with Words after its name, its output into Output; no shell in
// between, so that only the child's own start is timed.
pid_t SpawnSelf(std::vector<std::string> Words, int Output) {
  Words.insert(Words.begin(), "/proc/self/exe");
  std::vector<char*> argv;
  for (std::string& word : Words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, Output, STDOUT_FILENO);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Spawns this program with Words and returns the seconds from just before the spawn to the
// child's first frame, with the rest of the child's report.
double TimeChild(const std::vector<std::string>& Words, TChildReport& Report) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) std::exit(1);
  const int64_t start = MonotonicNanos();
  const pid_t child = SpawnSelf(Words, ends[1]);
  close(ends[1]);
  FILE* output = fdopen(ends[0], "r");
  long long frame = 0, peak = 0;
  if (std::fscanf(output, "%lld %lld %d %d", &frame, &peak, &Report.Width, &Report.Height) != 4)
    std::exit(1);
  std::fclose(output);
  waitpid(child, nullptr, 0);
  Report.PeakKilobytes = peak;
  return static_cast<double>(frame - start) / 1e9;
}

void StartUp(const std::string& Display, int Runs) {
  std::vector<double> program, bare;
  TChildReport report, bareReport;
  TimeChild({"first-frame", Display}, report);  // warms the file cache for both
  for (int run = 0; run < Runs; ++run) {
    program.push_back(TimeChild({"first-frame", Display}, report));
    if (Display == "x11")
      bare.push_back(TimeChild(
          {"bare-first-frame", std::to_string(report.Width), std::to_string(report.Height)},
          bareReport));
    else
      bare.push_back(TimeChild({"bare-start"}, bareReport));
  }
  Print("startup_ms/program", Median(program, "startup_ms/program") * 1e3);
  Print("startup_ms/bare", Median(bare, "startup_ms/bare") * 1e3);
  Print("startup_peak_kb/program", static_cast<double>(report.PeakKilobytes));
  Print("startup_peak_kb/bare", static_cast<double>(bareReport.PeakKilobytes));
}

[[noreturn]] void FirstFrame(const std::string& Display) {
  TProgram program = Start(Display);
  ReportFrame(program.Form->ClientWidth, program.Form->ClientHeight);
  std::_Exit(0);
}

[[noreturn]] void BareFirstFrame(int32_t Width, int32_t Height) {
  std::unique_ptr<TBareWindow> window = TBareWindow::Open({Width, Height}, true);
  if (!window) std::_Exit(1);
  window->FillAndPutAll(0xF0F0F0);
  ReportFrame(Width, Height);
  std::_Exit(0);
}

// ---------------------------------------------------------------------------------------------
// Races
// ---------------------------------------------------------------------------------------------

struct TRace {
  double Seconds = 0;                  // Start to Start enabled again
  double AllThreeSeconds = 0;          // from the workers' start until the first of them ended
  std::array<int64_t, 3> Shown{};      // exchanges presented per worker meanwhile
  std::array<int64_t, 3> Exchanges{};  // exchanges the data set takes, per strategy
  int64_t Turns = 0;          // turns of the loop that showed an exchange, all three running
  int64_t TurnExchanges = 0;  // exchanges those turns showed
};

std::vector<int32_t> Snapshot(const TSortData& Data) {
  return std::vector<int32_t>(Data.begin(), Data.end());
}

// The panel an area lies in, or -1.
int PanelOf(const TThreadSortForm* Form, const TRect& Area) {
  const TPaintBox* panels[3] = {Form->BubbleSortBox, Form->SelectionSortBox, Form->QuickSortBox};
  for (int k = 0; k < 3; ++k)
    if (panels[k]->BoundsRect().Intersect(Area) == Area) return k;
  return -1;
}

// Sorts the presents of one turn of the loop into the race's figures. A worker has at most one
// request in a turn, so a panel with any present in it had one exchange shown.
void TallyTurn(TProgram& Program, TRace& Race, bool AllThree) {
  std::array<bool, 3> hit{};
  for (const TRect& area : Program.Display->TakePresented()) {
    const int panel = PanelOf(Program.Form, area);
    if (panel >= 0) hit[panel] = true;
  }
  if (!AllThree) return;
  const int64_t shown = hit[0] + hit[1] + hit[2];
  for (int k = 0; k < 3; ++k)
    Race.Shown[k] += hit[k];
  Race.Turns += shown > 0;
  Race.TurnExchanges += shown;
}

TRace RunRace(TProgram& Program) {
  TThreadSortForm* form = Program.Form;
  TRace race;
  std::vector<int32_t> data;
  // The data set is fresh once the click handler has run; the workers cannot exchange
  // anything before this thread serves them.
  const TNotifyEvent click = form->StartBtn->OnClick;
  form->StartBtn->OnClick = [&](TObject* Sender) {
    click(Sender);
    data = Snapshot(BubbleData);
  };
  Program.Display->RecordPresented(true);
  const int64_t start = MonotonicNanos();
  form->StartBtn->Click();
  form->PresentChanges();  // as the loop does after the click's event
  Program.Display->TakePresented();
  const int64_t running = MonotonicNanos();
  bool allThree = true;
  while (!form->StartBtn->Enabled()) {
    Application->HandleMessage();
    TallyTurn(Program, race, allThree);
    if (allThree && form->RunningCount() < 3) {
      allThree = false;
      race.AllThreeSeconds = static_cast<double>(MonotonicNanos() - running) / 1e9;
    }
  }
  race.Seconds = static_cast<double>(MonotonicNanos() - start) / 1e9;
  Program.Display->RecordPresented(false);
  form->StartBtn->OnClick = click;
  race.Exchanges = CountExchanges(data);
  return race;
}

// The same exchanges as a race, made by three bare workers through the bare hand-off. Shown
// gets the exchanges each had made when the first of them ended.
double RunBareRace(const std::array<int64_t, 3>& Exchanges, const std::function<void()>& Each,
                   std::array<int64_t, 3>& Shown) {
  TBareQueue queue;
  std::array<std::atomic<int64_t>, 3> made{};
  const int64_t start = MonotonicNanos();
  std::vector<std::thread> workers;
  for (int k = 0; k < 3; ++k) {
    queue.Enter();
    workers.emplace_back([&queue, &made, k, count = Exchanges[k]] {
      for (int64_t i = 0; i < count; ++i) {
        queue.Call();
        made[k].fetch_add(1, std::memory_order_relaxed);
      }
      queue.Leave();
    });
  }
  bool allThree = true;
  while (queue.Workers() > 0) {
    queue.ServeBatch(Each);
    if (allThree && queue.Workers() < 3) {
      allThree = false;
      for (int k = 0; k < 3; ++k)
        Shown[k] = made[k].load();
    }
  }
  const double seconds = static_cast<double>(MonotonicNanos() - start) / 1e9;
  for (std::thread& worker : workers)
    worker.join();
  return seconds;
}

// How far apart the workers' progress is: the most exchanges over the fewest, less one.
double Spread(const std::array<int64_t, 3>& Shown) {
  const auto [least, most] = std::minmax_element(Shown.begin(), Shown.end());
  return *least > 0 ? static_cast<double>(*most) / static_cast<double>(*least) - 1 : 1;
}

// On X11 the bare race also puts two rows of a panel, of an average bar's length, for each
// exchange, and waits for the server once.
std::function<void()> BarePresent(TProgram& Program, std::unique_ptr<TBareWindow>& Window) {
  if (Program.Headless) return nullptr;
  Window = TBareWindow::Open({Program.Form->ClientWidth, Program.Form->ClientHeight}, false);
  if (!Window) std::exit(1);
  const TPaintBox* panel = Program.Form->BubbleSortBox;
  const int32_t length = SortValueLimit / 2;
  const int32_t row = panel->Top() + 2 * ExchangedIndex + 1;
  const std::array<TRect, 2> rows{RectOfSize(panel->Left(), row, length, 1),
                                  RectOfSize(panel->Left(), row + 2, length, 1)};
  TBareWindow* window = Window.get();
  return [window, rows] { window->Put(rows); };
}

// The figures of several races, each next to its bare race.
struct TRaceFigures {
  std::vector<double> Seconds, Bare, Spreads, BareSpreads;
  std::array<std::vector<double>, 3> Rates;
  TRace Total;
  int Runs = 0;

  void Add(const TRace& Race, double BareSeconds, const std::array<int64_t, 3>& BareShown) {
    ++Runs;
    Seconds.push_back(Race.Seconds);
    Bare.push_back(BareSeconds);
    Spreads.push_back(Spread(Race.Shown));
    BareSpreads.push_back(Spread(BareShown));
    for (int k = 0; k < 3; ++k) {
      Rates[k].push_back(static_cast<double>(Race.Shown[k]) / Race.AllThreeSeconds);
      Total.Exchanges[k] += Race.Exchanges[k];
    }
    Total.Turns += Race.Turns;
    Total.TurnExchanges += Race.TurnExchanges;
  }

  void Print() const {
    bench::Print("race_ms/program", Median(Seconds, "race_ms/program") * 1e3);
    bench::Print("race_ms/bare", Median(Bare, "race_ms/bare") * 1e3);
    const char* names[3] = {"bubble", "selection", "quick"};
    for (int k = 0; k < 3; ++k) {
      const std::string rate = std::string("rate_per_s/") + names[k];
      bench::Print(rate, Median(Rates[k], rate));
      bench::Print(std::string("exchanges_per_race/") + names[k],
                   static_cast<double>(Total.Exchanges[k]) / Runs);
    }
    bench::Print("rate_spread/program", Median(Spreads, "rate_spread/program"));
    bench::Print("rate_spread/bare", Median(BareSpreads, "rate_spread/bare"));
    bench::Print("rate_spread_worst/program", *std::max_element(Spreads.begin(), Spreads.end()));
    bench::Print("rate_spread_worst/bare",
                 *std::max_element(BareSpreads.begin(), BareSpreads.end()));
    // 3 when the main thread is the bottleneck and every worker is back in time for its turn;
    // near 1 when the main thread waits for the workers and serves whoever comes first.
    bench::Print("exchanges_per_turn",
                 static_cast<double>(Total.TurnExchanges) / static_cast<double>(Total.Turns));
  }
};

void Races(const std::string& Display, int Runs) {
  TProgram program = Start(Display);
  std::unique_ptr<TBareWindow> window;
  const std::function<void()> present = BarePresent(program, window);
  TRaceFigures figures;
  for (int run = 0; run < Runs; ++run) {
    const TRace race = RunRace(program);
    std::array<int64_t, 3> bareShown{};
    const double bare = RunBareRace(race.Exchanges, present, bareShown);
    figures.Add(race, bare, bareShown);
  }
  figures.Print();
  Print("peak_kb/program", static_cast<double>(PeakKilobytes()));
}

int Usage() {
  std::fprintf(stderr, "usage: korvenel_probe startup|race headless|x11 N\n");
  return 2;
}

}  // namespace
}  // namespace korvenel::bench

int main(int argc, char** argv) {
  using namespace korvenel::bench;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "bare-start") {
    ReportFrame(0, 0);
    return 0;
  }
  if (mode == "first-frame" && argc > 2) FirstFrame(argv[2]);
  if (mode == "bare-first-frame" && argc > 3)
    BareFirstFrame(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc < 4) return Usage();
  const int count = std::atoi(argv[3]);
  const std::string display = argv[2];
  if (display != "headless" && display != "x11") return Usage();
  Prefix = display + "/";
  if (mode == "startup")
    StartUp(display, count);
  else if (mode == "race")
    Races(display, count);
  else
    return Usage();
  return 0;
}
