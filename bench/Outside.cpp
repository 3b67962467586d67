#include "bench/Outside.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "bench/BenchSupport.h"
#include "bench/Running.h"
#include "tests/support/X11Probe.h"

namespace korvenel::bench {
namespace {

// ---------------------------------------------------------------------------------------------
// Moments of a race
// ---------------------------------------------------------------------------------------------

const std::array<std::string, 4> States = {"3", "2", "1", "idle"};

// Where each phase of a race lies, after the workers were first seen, from a few whole races:
// Ends[k] is the median moment at which the running workers dropped to k.
class TPhases {
 public:
  void Calibrate(TRunning& Program, int Races) {
    std::array<std::vector<double>, 3> ends;
    for (int race = 0; race < Races; ++race) {
      const int64_t start = Program.StartRace();
      std::array<int64_t, 3> moments;
      Program.AwaitEnd(moments);
      for (int k = 0; k < 3; ++k)
        ends[k].push_back(static_cast<double>(moments[k] - start) / 1e6);
    }
    for (int k = 0; k < 3; ++k) {
      std::sort(ends[k].begin(), ends[k].end());
      FEnds[k] = ends[k][ends[k].size() / 2];
    }
  }

  // Milliseconds from the workers' start to a random moment inside the phase with Workers
  // running, away from its edges.
  double Moment(int Workers, std::mt19937& Random) const {
    const double begin = Workers == 3 ? 0 : FEnds[Workers];
    const double end = FEnds[Workers - 1];
    const double margin = (end - begin) * 0.1;
    return std::uniform_real_distribution<double>(begin + margin, end - margin)(Random);
  }

  double Length(int Workers) const {
    return FEnds[Workers - 1] - (Workers == 3 ? 0 : FEnds[Workers]);
  }

 private:
  std::array<double, 3> FEnds{};
};

// Runs trials until every state has Trials samples, taking the states in turn so that idle and
// busy trials alternate in time. A trial is sent to a target state; it counts for the state
// the program was in at the moment it was sent, which Trial reports.
class TTrials {
 public:
  TTrials(std::map<std::string, std::vector<double>>& Samples, int Trials)
      : FSamples(Samples), FTrials(Trials) {}

  // Trial gets the target state and returns the state it found (empty: the race had ended,
  // nothing recorded) and the time taken.
  void Run(const std::string& What,
           const std::function<std::pair<std::string, double>(const std::string&)>& Trial) {
    for (int attempts = 0;; ++attempts) {
      if (attempts > 20 * FTrials * static_cast<int>(States.size()))
        Fail("too few " + What + " trials met a phase of the race");
      bool done = true;
      for (const std::string& state : States) {
        if (FSamples[state].size() >= static_cast<size_t>(FTrials)) continue;
        done = false;
        const auto [found, milliseconds] = Trial(state);
        if (!found.empty()) FSamples[found].push_back(milliseconds);
      }
      if (done) return;
    }
  }

 private:
  std::map<std::string, std::vector<double>>& FSamples;
  int FTrials;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The measurement
// ---------------------------------------------------------------------------------------------

TResponses MeasureResponses(const std::string& Binary, int TrialsPerState) {
  IgnoreXErrors();
  std::unique_ptr<TX11Probe> probe = TX11Probe::Open();
  if (!probe) Fail("cannot open the X display");
  std::mt19937 random(std::random_device{}());
  TResponses responses;
  TPhases phases;
  long stamp = 0;

  // Brings the program into State: a race started and a random moment of the phase reached,
  // or a random moment in the quiet after a race.
  auto reach = [&](TRunning& Program, const std::string& State) {
    if (State == "idle") {
      Program.AwaitEnd();
      const double pause = std::uniform_real_distribution<double>(50, 150)(random);
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(pause * 1e3)));
      return;
    }
    const int64_t start = Program.StartRace();
    SleepUntil(start + static_cast<int64_t>(phases.Moment(std::stoi(State), random) * 1e6));
  };
  auto found = [](int Workers) { return Workers > 0 ? std::to_string(Workers) : "idle"; };

  {
    TRunning program(Binary, *probe);
    phases.Calibrate(program, 3);
    for (int k = 1; k <= 3; ++k)
      responses.PhaseMs[std::to_string(k)] = phases.Length(k);

    auto pong = [&] {
      if (!probe->AwaitPong(stamp, 10'000)) Fail("a ping went unanswered for 10 s");
    };
    // Each action sets Workers to the workers running just before it sends what it times.
    // A ping: sent to the window as the window manager sends it, answered to the root window.
    auto ping = [&](int& Workers) {
      Workers = program.Workers();
      const int64_t sent = MonotonicNanos();
      probe->SendPing(program.Window(), ++stamp);
      pong();
      return MillisecondsSince(sent);
    };
    // A key press and release of Tab, then a ping: the program takes its events in order, so
    // the answer comes once the key has been handled.
    auto key = [&](int& Workers) {
      Workers = program.Workers();
      const int64_t sent = MonotonicNanos();
      probe->SendKey(program.Window(), "Tab", true);
      probe->SendKey(program.Window(), "Tab", false);
      probe->SendPing(program.Window(), ++stamp);
      pong();
      return MillisecondsSince(sent);
    };
    // The window covered and uncovered, until the caption under the cover shows again.
    TCover cover(probe->ClientOnScreen(program.Window()));
    auto expose = [&](int& Workers) {
      cover.Show();
      if (program.Caption() == program.IdleCaption()) Fail("the cover did not hide the window");
      Workers = program.Workers();
      const int64_t sent = MonotonicNanos();
      cover.Hide();
      PollUntil("an uncovered window to be repainted", 10,
                [&] { return program.Caption() == program.IdleCaption(); });
      return MillisecondsSince(sent);
    };

    using TAction = std::function<double(int& Workers)>;
    const std::pair<std::string, TAction> interactions[] = {
        {"ping", ping}, {"key", key}, {"expose", expose}};
    for (const auto& interaction : interactions) {
      // References, not a structured binding: clang 14, which checks the names, cannot
      // capture a binding in a lambda.
      const std::string& name = interaction.first;
      const TAction& action = interaction.second;
      TTrials(responses.Samples[name], TrialsPerState)
          .Run(name, [&](const std::string& State) -> std::pair<std::string, double> {
            reach(program, State);
            int workers = 0;
            const double milliseconds = action(workers);
            if (State != "idle") program.AwaitEnd();
            // A race that had ended before its moment tells nothing about a race.
            if (State != "idle" && workers == 0) return {"", 0};
            return {found(workers), milliseconds};
          });
    }
    probe->AskWindowManagerToClose(program.Window());
    if (program.AwaitExit(10) != 0) Fail("the program exited with an error");
  }

  // A close through the window manager, as a taskbar asks for it, until the process has
  // ended: one run of the program a trial.
  TTrials(responses.Samples["close"], TrialsPerState)
      .Run("close", [&](const std::string& State) -> std::pair<std::string, double> {
        TRunning program(Binary, *probe);
        if (State == "idle") program.StartRace();  // the quiet after a race, as above
        reach(program, State);
        const int workers = program.Workers();
        const int64_t sent = MonotonicNanos();
        probe->AskWindowManagerToClose(program.Window());
        const int code = program.AwaitExit(10);
        const double milliseconds = MillisecondsSince(sent);
        if (code != 0) Fail("the program exited with code " + std::to_string(code));
        if (State != "idle" && workers == 0) return {"", 0};
        return {found(workers), milliseconds};
      });
  return responses;
}

}  // namespace korvenel::bench
