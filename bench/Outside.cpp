#include "bench/Outside.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "bench/BenchSupport.h"
#include "platform/graphics/Colors.h"
#include "platform/x11/X11Headers.h"
#include "tests/support/X11Probe.h"

extern char** environ;

namespace korvenel::bench {
namespace {

using TWindowId = TX11Probe::TWindowId;

[[noreturn]] void Fail(const std::string& What) {
  std::fprintf(stderr, "korvenel_probe: %s\n", What.c_str());
  std::exit(1);
}

double MillisecondsSince(int64_t Start) {
  return static_cast<double>(MonotonicNanos() - Start) / 1e6;
}

void Pause() {
  std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void SleepUntil(int64_t Nanos) {
  const int64_t left = Nanos - MonotonicNanos();
  if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// Calls Done every 0.1 ms until it holds; fails naming What after Seconds.
void PollUntil(const std::string& What, double Seconds, const std::function<bool()>& Done) {
  const int64_t deadline = MonotonicNanos() + static_cast<int64_t>(Seconds * 1e9);
  while (!Done()) {
    if (MonotonicNanos() > deadline) Fail("timed out waiting for " + What);
    Pause();
  }
}

// The window as the program lays it out at 96 pixels per inch, which it takes on an X server
// that publishes no Xft.dpi: the first panel's caption and the middle of the Start button.
const TRect CaptionArea = RectOfSize(8, 8, 177, 13);
constexpr TPoint StartButton{517, 276};

// Threads of a process, or -1 when it has gone. The program runs one thread of its own when
// idle and one more for each worker, from its start until its end has been handled.
int Threads(pid_t Pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(Pid) + "/task").c_str());
  if (!dir) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir))
    count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

bool HasText(const std::vector<TPixel>& Pixels) {
  return std::any_of(Pixels.begin(), Pixels.end(), [](TPixel P) {
    return std::max({P >> 16, (P >> 8) & 0xFF, P & 0xFF}) < 0x80;
  });
}

// X errors (a window of the client list that has just gone) leave a request's answer empty;
// Xlib's default handler would end the process.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

// ---------------------------------------------------------------------------------------------
// One run of the program
// ---------------------------------------------------------------------------------------------

class TRunning {
 public:
  TRunning(const std::string& Binary, TX11Probe& Probe) : FProbe(Probe) {
    std::string path = Binary;
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&FPid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
      Fail("cannot start " + Binary);
    PollUntil("the program's window", 20, [this] { return FindWindow(); });
    // The first paint is complete once the caption shows and stays as it is.
    PollUntil("the first paint", 20, [this] {
      const std::vector<TPixel> first = Caption();
      if (!HasText(first)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (Caption() != first) return false;
      FCaption = first;
      return true;
    });
    FIdleThreads = Threads(FPid);
  }

  ~TRunning() {
    if (FReaped) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }

  TWindowId Window() const { return FWindow; }
  const std::vector<TPixel>& IdleCaption() const { return FCaption; }
  std::vector<TPixel> Caption() { return FProbe.Pixels(FWindow, CaptionArea); }

  int Workers() const {
    const int threads = Threads(FPid);
    if (threads < 0) Fail("the program ended during a race");
    return threads - FIdleThreads;
  }

  // Clicks Start; returns the moment the workers were first seen.
  int64_t StartRace() {
    FProbe.SendButton(FWindow, 1, true, StartButton);
    FProbe.SendButton(FWindow, 1, false, StartButton);
    PollUntil("the race to start", 10, [this] { return Workers() > 0; });
    return MonotonicNanos();
  }

  // Waits for the race's end; Ends[k] gets the moment the running workers dropped to k.
  void AwaitEnd(std::array<int64_t, 3>& Ends) {
    Ends = {};
    PollUntil("the race to end", 60, [&] {
      const int workers = Workers();
      for (int k = std::max(workers, 0); k < 3; ++k)
        if (!Ends[k]) Ends[k] = MonotonicNanos();
      return workers <= 0;
    });
  }
  void AwaitEnd() {
    std::array<int64_t, 3> ends;
    AwaitEnd(ends);
  }

  // The exit code, once the process has ended; fails after Seconds.
  int AwaitExit(double Seconds) {
    const int handle = pidfd_open(FPid, 0);
    if (handle < 0) Fail("cannot watch the program's process");
    pollfd ended{handle, POLLIN, 0};
    const int ready = poll(&ended, 1, static_cast<int>(Seconds * 1e3));
    close(handle);
    if (ready != 1) Fail("the program still ran " + std::to_string(Seconds) + " s after a close");
    int status = 0;
    waitpid(FPid, &status, 0);
    FReaped = true;
    if (!WIFEXITED(status)) Fail("the program was ended by a signal");
    return WEXITSTATUS(status);
  }

 private:
  bool FindWindow() {
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FReaped = true;
      Fail("the program ended before its window showed");
    }
    for (uint32_t window : FProbe.Numbers(FProbe.Root(), "_NET_CLIENT_LIST")) {
      const std::vector<uint32_t> pid = FProbe.Numbers(window, "_NET_WM_PID");
      if (pid.size() == 1 && static_cast<pid_t>(pid[0]) == FPid) {
        FWindow = window;
        return true;
      }
    }
    return false;
  }

  TX11Probe& FProbe;
  pid_t FPid = 0;
  bool FReaped = false;
  TWindowId FWindow = 0;
  int FIdleThreads = 0;
  std::vector<TPixel> FCaption;
};

// An unmanaged window of a colour the program never draws in, over the program's client area:
// mapping it hides the window, unmapping it exposes all of it.
class TCover {
 public:
  explicit TCover(const TRect& Area) {
    FConnection = XOpenDisplay(nullptr);
    if (!FConnection) Fail("cannot open the X display");
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF00FF;
    FWindow = XCreateWindow(FConnection, DefaultRootWindow(FConnection), Area.Left, Area.Top,
                            static_cast<unsigned>(Area.Width()), static_cast<unsigned>(Area.Height()),
                            0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
  }
  ~TCover() { XCloseDisplay(FConnection); }

  // Each returns once the server has done it: the cover drawn, or the area under it exposed.
  void Show() {
    XMapRaised(FConnection, FWindow);
    XSync(FConnection, False);
  }
  void Hide() {
    XUnmapWindow(FConnection, FWindow);
    XSync(FConnection, False);
  }

 private:
  Display* FConnection = nullptr;
  Window FWindow = 0;
};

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
  XSetErrorHandler(IgnoreError);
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
