/*
 * Runs the program as a child process and reads its state from outside: its window from X
 * properties, its painting from pixels and its race from the number of its threads. TRunning's
 * constructor leaves a painted, idle window together with the idle thread count that StartRace and
 * AwaitEnd later measure against, so it must finish before a race is started. FReaped records that
 * the exit status has been collected, after which FPid must not be signalled. TCover works on an X
 * connection of its own, and failures throughout end the process through Fail.
 */
#include "bench/Running.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench/BenchSupport.h"
#include "platform/x11/X11Headers.h"
#include "sorting/SortData.h"
#include "tests/support/FittedLayout.h"

extern char** environ;

namespace korvenel::bench {

void Fail(const std::string& What) {
  std::fprintf(stderr, "korvenel_probe: %s\n", What.c_str());
  std::exit(1);
}

double MillisecondsSince(int64_t Start) {
  return static_cast<double>(MonotonicNanos() - Start) / 1e6;
}

// A moment already past returns at once, so a caller working to a fixed timetable catches up after
// a delay instead of drifting.
void SleepUntil(int64_t Nanos) {
  const int64_t left = Nanos - MonotonicNanos();
  if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// Done is tested before the deadline, so a condition that already holds succeeds whatever Seconds
// is. A slow Done can overrun the limit, as the clock is read only between calls.
void PollUntil(const std::string& What, double Seconds, const std::function<bool()>& Done) {
  const int64_t deadline = MonotonicNanos() + static_cast<int64_t>(Seconds * 1e9);
  while (!Done()) {
    if (MonotonicNanos() > deadline) Fail("timed out waiting for " + What);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

namespace {

int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

// True once one pixel is dark in all three channels: 0x202020 counts, while 0xFF0000 does not
// because its red is at least 0x80.
bool HasText(const std::vector<TPixel>& Pixels) {
  return std::any_of(Pixels.begin(), Pixels.end(), [](TPixel P) {
    return std::max({P >> 16, (P >> 8) & 0xFF, P & 0xFF}) < 0x80;
  });
}

// This process's environment with DISPLAY set to Display.
std::vector<std::string> EnvironmentWith(const std::string& Display) {
  std::vector<std::string> result;
  // The eight characters compared include the equals sign, so a variable whose name merely begins
  // with DISPLAY is kept.
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "DISPLAY=", 8) != 0) result.emplace_back(*entry);
  result.push_back("DISPLAY=" + Display);
  return result;
}

}  // namespace

// Xlib keeps one error handler for the whole process, so this covers every connection in it.
void IgnoreXErrors() {
  XSetErrorHandler(IgnoreError);
}

TWindowParts PartsOfClient(TSize Client) {
  // Width and height must both match exactly; nothing is scaled or rounded to the nearest layout.
  for (const testing::TFittedLayout& layout : testing::FittedLayouts) {
    if (layout.Client != Client) continue;
    const TRect& button = layout.Button;
    const TPoint label = layout.Labels[0];
    return {Client,
            RectOfSize(label.X, label.Y, layout.Panels[0].Width(), layout.Measured),
            layout.Panels[0],
            {button.Left + button.Width() / 2, button.Top + button.Height() / 2}};
  }
  Fail("no known layout has a client area of " + std::to_string(Client.Width) + " x " +
       std::to_string(Client.Height));
}

int Threads(pid_t Pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(Pid) + "/task").c_str());
  if (!dir) return -1;
  int count = 0;
  // Each entry of the task directory is one thread, apart from "." and "..", which the test on the
  // first character leaves out.
  while (dirent* entry = readdir(dir))
    count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// ---------------------------------------------------------------------------------------------
// One run of the program
// ---------------------------------------------------------------------------------------------

TRunning::TRunning(const std::string& Binary, TX11Probe& Probe, const std::string& Display)
    : FProbe(Probe) {
  std::string path = Binary;
  char* argv[] = {path.data(), nullptr};
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (!Display.empty()) {
    environment = EnvironmentWith(Display);
    // Pointers are taken only after environment is complete, since growing it could move the
    // strings. It must also outlive the spawn call.
    for (std::string& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  if (posix_spawn(&FPid, path.c_str(), nullptr, nullptr, argv,
                  Display.empty() ? environ : envp.data()) != 0)
    Fail("cannot start " + Binary);
  PollUntil("the program's window", 20, [this] { return FindWindow(); });
  const TRect client = FProbe.ClientOnScreen(FWindow);
  FParts = PartsOfClient({client.Width(), client.Height()});
  // The first paint is complete once the caption shows and stays as it is.
  PollUntil("the first paint", 20, [this] {
    // Two equal captures 50 ms apart are required, because dark pixels alone could come from a
    // caption still being drawn.
    const std::vector<TPixel> first = Caption();
    if (!HasText(first)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Caption() != first) return false;
    FCaption = first;
    return true;
  });
  // Taken while no race runs; Workers subtracts it, so 5 threads against 2 idle ones mean 3
  // workers.
  FIdleThreads = Threads(FPid);
}

TRunning::~TRunning() {
  // Once reaped, the process id may belong to another process, which the kill would hit.
  if (FReaped) return;
  kill(FPid, SIGKILL);
  waitpid(FPid, nullptr, 0);
}

std::vector<int32_t> TRunning::BubbleBars() {
  const std::vector<TPixel> pixels = FProbe.Pixels(FWindow, FParts.BubblePanel);
  const int32_t width = FParts.BubblePanel.Width();
  std::vector<int32_t> bars;
  for (int32_t bar = 0; bar < SortDataCount; ++bar) {
    // Bar n is read along pixel row 2n + 1, so bar 0 uses row 1 and bar 3 row 7. Its length is the
    // run of pure red from the left edge.
    const TPixel* row = pixels.data() + static_cast<size_t>((2 * bar + 1) * width);
    int32_t length = 0;
    while (length < width && row[length] == 0xFF0000)
      ++length;
    bars.push_back(length);
  }
  return bars;
}

int TRunning::Workers() const {
  const int threads = Threads(FPid);
  if (threads < 0) Fail("the program ended during a race");
  return threads - FIdleThreads;
}

// The returned moment lies after the click by the time the workers took to appear; MeasureSlowLink
// therefore reads the clock itself before calling.
int64_t TRunning::StartRace() {
  FProbe.SendButton(FWindow, 1, true, FParts.StartButton);
  FProbe.SendButton(FWindow, 1, false, FParts.StartButton);
  PollUntil("the race to start", 10, [this] { return Workers() > 0; });
  return MonotonicNanos();
}

void TRunning::AwaitEnd(std::array<int64_t, 3>& Ends, double Seconds) {
  // Zero marks a count not reached yet, so each entry keeps the first moment it was seen.
  Ends = {};
  PollUntil("the race to end", Seconds, [&] {
    const int workers = Workers();
    // If the count falls from 3 to 1 between two polls, Ends[2] and Ends[1] are both filled in
    // this pass; Ends[0] follows when the last worker goes.
    for (int k = std::max(workers, 0); k < 3; ++k)
      if (!Ends[k]) Ends[k] = MonotonicNanos();
    return workers <= 0;
  });
}

void TRunning::AwaitEnd(double Seconds) {
  std::array<int64_t, 3> ends;
  AwaitEnd(ends, Seconds);
}

int TRunning::AwaitExit(double Seconds) {
  const int handle = pidfd_open(FPid, 0);
  if (handle < 0) Fail("cannot watch the program's process");
  // A pidfd becomes readable when its process ends, which allows a wait with a time limit that
  // waitpid lacks.
  pollfd ended{handle, POLLIN, 0};
  const int ready = poll(&ended, 1, static_cast<int>(Seconds * 1e3));
  close(handle);
  if (ready != 1) Fail("the program still ran " + std::to_string(Seconds) + " s after a close");
  int status = 0;
  waitpid(FPid, &status, 0);
  // Keeps the destructor from signalling a process id that is no longer ours.
  FReaped = true;
  if (!WIFEXITED(status)) Fail("the program was ended by a signal");
  return WEXITSTATUS(status);
}

bool TRunning::FindWindow() {
  int status = 0;
  // WNOHANG makes this return 0 while the child runs, so an early exit is reported at once instead
  // of after the full wait.
  if (waitpid(FPid, &status, WNOHANG) == FPid) {
    FReaped = true;
    Fail("the program ended before its window showed");
  }
  for (uint32_t window : FProbe.Numbers(FProbe.Root(), "_NET_CLIENT_LIST")) {
    const std::vector<uint32_t> pid = FProbe.Numbers(window, "_NET_WM_PID");
    // A window without exactly one process id, such as one that has just gone, is passed over.
    if (pid.size() == 1 && static_cast<pid_t>(pid[0]) == FPid) {
      FWindow = window;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// A cover over part of the screen
// ---------------------------------------------------------------------------------------------

TCover::TCover(const TRect& Area) {
  // Uses this process's own DISPLAY, which may differ from the one given to the program.
  FConnection = XOpenDisplay(nullptr);
  if (!FConnection) Fail("cannot open the X display");
  XSetWindowAttributes attributes{};
  // Keeps the window manager from framing, moving or delaying the cover.
  attributes.override_redirect = True;
  attributes.background_pixel = 0xFF00FF;
  FWindow = XCreateWindow(FConnection, DefaultRootWindow(FConnection), Area.Left, Area.Top,
                          static_cast<unsigned>(Area.Width()), static_cast<unsigned>(Area.Height()),
                          0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
}

TCover::~TCover() {
  // The server destroys the window along with its connection, which also uncovers the area if the
  // cover is still mapped.
  XCloseDisplay(FConnection);
}

void TCover::Show() {
  XMapRaised(FConnection, FWindow);
  // Xlib only queues the map request; XSync sends it and waits until the server has processed it.
  XSync(FConnection, False);
}

void TCover::Hide() {
  XUnmapWindow(FConnection, FWindow);
  XSync(FConnection, False);
}

}  // namespace korvenel::bench
