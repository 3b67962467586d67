#include "bench/SlowLink.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "bench/BenchSupport.h"
#include "bench/Running.h"
#include "platform/x11/X11Headers.h"
#include "sorting/SortData.h"
#include "tests/support/X11Probe.h"

namespace korvenel::bench {
namespace {

// The pointer moves every 5 ms, as a mouse reports its motion, for at most 2 s.
constexpr int64_t MotionGapNanos = 5'000'000;
constexpr double LongestMotionSeconds = 2;

// The small cover: 48 by 32 pixels over the left edge of the bubble sort's panel, bars and
// frame, and the window's background beside them.
TRect SmallCoverArea(const TWindowParts& Parts) {
  return RectOfSize(Parts.BubblePanel.Left - 4, Parts.BubblePanel.Top + 36, 48, 32);
}

std::string Environment(const char* Name) {
  const char* value = std::getenv(Name);
  if (!value || !*value) Fail(std::string(Name) + " is not set: run under with-xserver --delay");
  return value;
}

double Median(std::vector<double> Values, const std::string& Name) {
  if (Values.empty()) Fail(Name + ": no measurements");
  std::sort(Values.begin(), Values.end());
  const size_t middle = Values.size() / 2;
  return Values.size() % 2 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

// The bytes that have crossed the link, as its control socket tells them.
struct TLinkCounts {
  long long Up = 0;    // from the clients to the server
  long long Down = 0;  // from the server to the clients
};

TLinkCounts ReadCounts(const std::string& Control) {
  const int asker = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Control.c_str(), sizeof address.sun_path - 1);
  if (asker < 0 || connect(asker, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    Fail("cannot reach the slow link's control socket " + Control);
  const char request[] = "counts\n";
  if (write(asker, request, sizeof request - 1) != static_cast<ssize_t>(sizeof request - 1))
    Fail("cannot ask the slow link for its counts");
  std::string line;
  char c = 0;
  while (read(asker, &c, 1) == 1 && c != '\n')
    line += c;
  close(asker);
  long long connections = 0;
  TLinkCounts counts;
  if (std::sscanf(line.c_str(), "connections %lld up %lld down %lld", &connections, &counts.Up,
                  &counts.Down) != 3)
    Fail("unexpected answer from the slow link: " + line);
  return counts;
}

// One XSync through the link, median of 51, in milliseconds.
double RoundTripMs(const std::string& Link) {
  Display* connection = XOpenDisplay(Link.c_str());
  if (!connection) Fail("cannot open the display " + Link);
  std::vector<double> samples;
  for (int i = 0; i < 51; ++i) {
    const int64_t sent = MonotonicNanos();
    XSync(connection, False);
    samples.push_back(MillisecondsSince(sent));
  }
  XCloseDisplay(connection);
  return Median(samples, "round trip");
}

class TSlowLink {
 public:
  TSlowLink(const std::string& Binary, TX11Probe& Probe, std::string Link, std::string Control)
      : FBinary(Binary), FProbe(Probe), FLink(std::move(Link)), FControl(std::move(Control)) {}

  std::unique_ptr<TRunning> Start() { return std::make_unique<TRunning>(FBinary, FProbe, FLink); }

  // Waits until no byte has crossed the link for Quiet milliseconds; returns the counts.
  TLinkCounts Settled(double QuietMs) {
    TLinkCounts last = ReadCounts(FControl);
    int64_t since = MonotonicNanos();
    PollUntil("the link to fall quiet", 30, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const TLinkCounts now = ReadCounts(FControl);
      if (now.Up != last.Up || now.Down != last.Down) {
        last = now;
        since = MonotonicNanos();
      }
      return MillisecondsSince(since) >= QuietMs;
    });
    return last;
  }

  // Covers Area of the client (clipped to it) and uncovers it; returns the bytes each way
  // and the milliseconds until the area showed what it showed before.
  struct TUncover {
    double Up = 0, Down = 0, Ms = 0;
  };
  TUncover Uncover(TRunning& Program, const TRect& Area, double QuietMs) {
    const TRect screen = FProbe.ClientOnScreen(Program.Window());
    const std::vector<TPixel> before = FProbe.Pixels(Program.Window(), Area);
    TCover cover(
        RectOfSize(screen.Left + Area.Left, screen.Top + Area.Top, Area.Width(), Area.Height()));
    cover.Show();
    if (FProbe.Pixels(Program.Window(), Area) == before) Fail("the cover did not hide the window");
    const TLinkCounts start = Settled(QuietMs);
    const int64_t sent = MonotonicNanos();
    cover.Hide();
    PollUntil("an uncovered area to be repainted", 30,
              [&] { return FProbe.Pixels(Program.Window(), Area) == before; });
    TUncover result;
    result.Ms = MillisecondsSince(sent);
    const TLinkCounts end = Settled(QuietMs);
    result.Up = static_cast<double>(end.Up - start.Up);
    result.Down = static_cast<double>(end.Down - start.Down);
    return result;
  }

  // Asks the window manager to close the window; the milliseconds until the process ended.
  double Close(TRunning& Program) {
    const int64_t sent = MonotonicNanos();
    FProbe.AskWindowManagerToClose(Program.Window());
    const int code = Program.AwaitExit(60);
    const double milliseconds = MillisecondsSince(sent);
    if (code != 0) Fail("the program exited with code " + std::to_string(code));
    return milliseconds;
  }

  // Sweeps the pointer over the window for Seconds, a move every 5 ms; returns once the
  // server has made all the motion events.
  void MovePointer(TRunning& Program, double Seconds) {
    const int64_t began = MonotonicNanos();
    const int64_t steps = static_cast<int64_t>(Seconds * 1e9) / MotionGapNanos;
    for (int64_t i = 0; i < steps; ++i) {
      SleepUntil(began + i * MotionGapNanos);
      const TSize client = Program.Parts().Client;
      const TPoint at{static_cast<int32_t>(20 + (i * 13) % (client.Width - 40)),
                      static_cast<int32_t>(30 + (i * 7) % (client.Height - 60))};
      FProbe.MovePointer(Program.Window(), at);
    }
    FProbe.Sync();
  }

 private:
  std::string FBinary;
  TX11Probe& FProbe;
  std::string FLink;
  std::string FControl;
};

}  // namespace

std::vector<std::pair<std::string, double>> MeasureSlowLink(const std::string& Binary, int Races,
                                                            int Trials) {
  const std::string link = Environment("KORVENEL_LINK_DISPLAY");
  const std::string server = Environment("KORVENEL_SERVER_DISPLAY");
  const std::string control = Environment("KORVENEL_LINK_CONTROL");
  // The probe's own connections, and the covers', go to the server itself.
  setenv("DISPLAY", server.c_str(), 1);
  IgnoreXErrors();
  std::unique_ptr<TX11Probe> probe = TX11Probe::Open();
  if (!probe) Fail("cannot open the X display " + server);
  TSlowLink slow(Binary, *probe, link, control);
  std::vector<std::pair<std::string, double>> figures;

  const double roundTrip = RoundTripMs(link);
  figures.emplace_back("round_trip_ms", roundTrip);
  // Long enough for the program's last reply to come back and its next request to be seen.
  const double quietMs = std::max(100.0, 4 * roundTrip);

  std::vector<double> closeIdle, closeRace, closeMotion;
  std::vector<double> races, floors, ratios, exchanges, others;
  std::vector<TSlowLink::TUncover> small, whole;
  for (int race = 0; race < Races; ++race) {
    std::unique_ptr<TRunning> program = slow.Start();
    if (race == 0) {
      for (int trial = 0; trial < Trials; ++trial) {
        const TSize client = program->Parts().Client;
        small.push_back(slow.Uncover(*program, SmallCoverArea(program->Parts()), quietMs));
        whole.push_back(
            slow.Uncover(*program, RectOfSize(0, 0, client.Width, client.Height), quietMs));
      }
    }
    const std::vector<int32_t> bars = program->BubbleBars();
    if (std::any_of(bars.begin(), bars.end(), [](int32_t V) { return V >= SortValueLimit; }))
      Fail("the bubble sort's panel does not show a data set");
    const std::array<int64_t, 3> counts = CountExchanges(bars);
    const double most = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
    const double floor = most * roundTrip;
    const int64_t clicked = MonotonicNanos();
    program->StartRace();
    std::array<int64_t, 3> ends;
    program->AwaitEnd(ends, 3 * floor / 1e3 + 30);
    const double milliseconds = static_cast<double>(ends[0] - clicked) / 1e6;
    races.push_back(milliseconds);
    floors.push_back(floor);
    ratios.push_back(milliseconds / floor);
    exchanges.push_back(most);
    others.push_back(static_cast<double>(counts[0] + counts[1] + counts[2]) - most);
    // The quiet after a race.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    closeIdle.push_back(slow.Close(*program));
  }
  const double raceMs = Median(races, "race_ms");
  const double motionSeconds = std::min(LongestMotionSeconds, raceMs / 2e3);

  while (closeIdle.size() < static_cast<size_t>(Trials)) {
    std::unique_ptr<TRunning> program = slow.Start();
    closeIdle.push_back(slow.Close(*program));
  }
  // A trial whose race ended before the close tells nothing about a race and is made again.
  for (int attempts = 0; closeMotion.size() < static_cast<size_t>(Trials); ++attempts) {
    if (attempts > 3 * Trials) Fail("the races ended before their closes");
    for (const bool moving : {false, true}) {
      std::vector<double>& samples = moving ? closeMotion : closeRace;
      if (samples.size() >= static_cast<size_t>(Trials)) continue;
      std::unique_ptr<TRunning> program = slow.Start();
      program->StartRace();
      if (moving)
        slow.MovePointer(*program, motionSeconds);
      else
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(200, static_cast<int>(raceMs / 4))));
      if (program->Workers() <= 0) continue;
      samples.push_back(slow.Close(*program));
    }
  }

  figures.emplace_back("race_ms", raceMs);
  figures.emplace_back("floor_ms", Median(floors, "floor_ms"));
  figures.emplace_back("race_floor_ratio", Median(ratios, "race_floor_ratio"));
  figures.emplace_back("exchanges", Median(exchanges, "exchanges"));
  figures.emplace_back("other_exchanges", Median(others, "other_exchanges"));
  figures.emplace_back("races", static_cast<double>(races.size()));
  figures.emplace_back("close_idle_ms", Median(closeIdle, "close_idle_ms"));
  figures.emplace_back("close_race_ms", Median(closeRace, "close_race_ms"));
  figures.emplace_back("close_motion_ms", Median(closeMotion, "close_motion_ms"));
  figures.emplace_back("close_trials", static_cast<double>(Trials));
  figures.emplace_back("motion_s", motionSeconds);
  for (const auto& [name, samples] : {std::pair{"small", &small}, std::pair{"whole", &whole}}) {
    std::vector<double> up, down, ms;
    for (const TSlowLink::TUncover& uncover : *samples) {
      up.push_back(uncover.Up);
      down.push_back(uncover.Down);
      ms.push_back(uncover.Ms);
    }
    const std::string prefix = std::string("uncover_") + name;
    figures.emplace_back(prefix + "_up_bytes", Median(up, prefix + "_up_bytes"));
    figures.emplace_back(prefix + "_down_bytes", Median(down, prefix + "_down_bytes"));
    figures.emplace_back(prefix + "_ms", Median(ms, prefix + "_ms"));
  }
  return figures;
}

}  // namespace korvenel::bench
