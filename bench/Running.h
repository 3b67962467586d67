#pragma once

// The real program run as a process on the X server and looked at from outside by a second
// client, as a window manager and a user would see it: its window, its threads, its exit.
// The probe's measurements of the real program (Outside.h, SlowLink.h) share it.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"
#include "tests/support/X11Probe.h"

struct _XDisplay;  // Xlib's connection, kept opaque here

namespace korvenel::bench {

// Prints "korvenel_probe: What" and exits with 1: a figure that cannot be measured.
[[noreturn]] void Fail(const std::string& What);
double MillisecondsSince(int64_t Start);
void SleepUntil(int64_t Nanos);
// Calls Done every 0.1 ms until it holds; fails naming What after Seconds.
void PollUntil(const std::string& What, double Seconds, const std::function<bool()>& Done);
// Makes an X error (a window of the client list that has just gone) leave a request's answer
// empty; Xlib's default handler would end the process.
void IgnoreXErrors();

// Where the program's window has the parts a driver needs, in client coordinates: the first
// panel's caption, the bubble sort's panel and the middle of the Start button. They are the
// fitted layout whose client area is the window's, so they follow the density the program
// took from its server; a window of no known layout ends the probe.
struct TWindowParts {
  TSize Client;
  TRect Caption;
  TRect BubblePanel;
  TPoint StartButton;
};
TWindowParts PartsOfClient(TSize Client);

// Threads of a process, or -1 when it has gone.
int Threads(pid_t Pid);

// One run of the program, started with the environment of this process (DISPLAY replaced by
// Display when one is given), killed when it is left running. The constructor returns once
// the window is mapped and its first paint complete.
class TRunning {
 public:
  TRunning(const std::string& Binary, TX11Probe& Probe, const std::string& Display = "");
  ~TRunning();

  TRunning(const TRunning&) = delete;
  TRunning& operator=(const TRunning&) = delete;

  TX11Probe::TWindowId Window() const { return FWindow; }
  const TWindowParts& Parts() const { return FParts; }
  pid_t Pid() const { return FPid; }
  const std::vector<TPixel>& IdleCaption() const { return FCaption; }
  std::vector<TPixel> Caption() { return FProbe.Pixels(FWindow, FParts.Caption); }
  // The values the bubble sort's panel shows: the length of each bar.
  std::vector<int32_t> BubbleBars();

  // Threads beyond those of the program idle: one for each worker from its start until its
  // end has been handled. Fails when the program has ended.
  int Workers() const;
  // Clicks Start; returns the moment the workers were first seen.
  int64_t StartRace();
  // Waits at most Seconds for the race's end; Ends[k] gets the moment the running workers
  // dropped to k.
  void AwaitEnd(std::array<int64_t, 3>& Ends, double Seconds = 60);
  void AwaitEnd(double Seconds = 60);
  // The exit code, once the process has ended; fails after Seconds.
  int AwaitExit(double Seconds);

 private:
  bool FindWindow();

  TX11Probe& FProbe;
  pid_t FPid = 0;
  bool FReaped = false;
  TX11Probe::TWindowId FWindow = 0;
  TWindowParts FParts;
  int FIdleThreads = 0;
  std::vector<TPixel> FCaption;
};

// An unmanaged window of a colour the program never draws in, over an area of the screen on
// a connection of its own: mapping it hides what is under it, unmapping it exposes that.
class TCover {
 public:
  explicit TCover(const TRect& Area);
  ~TCover();

  TCover(const TCover&) = delete;
  TCover& operator=(const TCover&) = delete;

  // Each returns once the server has done it: the cover drawn, or the area under it exposed.
  void Show();
  void Hide();

 private:
  _XDisplay* FConnection = nullptr;
  unsigned long FWindow = 0;
};

}  // namespace korvenel::bench
