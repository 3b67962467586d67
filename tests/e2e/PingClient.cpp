// Pings a window as a window manager does, for the end-to-end tests, which have no Xlib of
// their own.
//
//   korvenel_ping_client WINDOW
//
// For each line read from standard input, sends WINDOW a _NET_WM_PING and prints the
// milliseconds until the answer came back to the root window, or "none" when none came within
// five seconds. The connection stays open between pings, so that a ping costs no start-up.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/support/X11Probe.h"

int main(int argc, char** argv) {
  using namespace korvenel;
  using Clock = std::chrono::steady_clock;
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvenel_ping_client WINDOW\n");
    return 2;
  }
  const TX11Probe::TWindowId window = std::strtoull(argv[1], nullptr, 0);
  std::unique_ptr<TX11Probe> probe = TX11Probe::Open();
  if (!probe) {
    std::fprintf(stderr, "korvenel_ping_client: cannot open the X display\n");
    return 1;
  }
  long stamp = 0;
  for (std::string line; std::getline(std::cin, line);) {
    const Clock::time_point sent = Clock::now();
    probe->SendPing(window, ++stamp);
    if (probe->AwaitPong(stamp, 5000))
      std::printf("%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    else
      std::printf("none\n");
    std::fflush(stdout);
  }
  return 0;
}
