#pragma once

// The real program on the X server, driven from outside as a window manager and a user
// would: pings, key presses, exposes and closes, each at random moments of its races and
// when it is idle, timed from the moment it is sent until its effect shows.

#include <map>
#include <string>
#include <vector>

namespace korvenel::bench {

// How the program answered, in milliseconds: Samples[interaction][state]. The interactions are
// "ping", "key", "expose" and "close"; the states "idle", and "3", "2" and "1" for the number of
// workers that were running when the interaction was sent.
struct TResponses {
  std::map<std::string, std::map<std::string, std::vector<double>>> Samples;
  // The calibrated length of each phase of a race, in milliseconds: "3", "2", "1".
  std::map<std::string, double> PhaseMs;
};

// Runs Binary (a korvenel program) on the X server DISPLAY names, each interaction until
// every state has at least TrialsPerState samples. Exits with a message when something cannot
// be measured: the program does not start, does not answer or exits with an error.
TResponses MeasureResponses(const std::string& Binary, int TrialsPerState);

}  // namespace korvenel::bench
