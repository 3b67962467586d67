#pragma once

// How long a test waits for something to happen (a window shown, an event told, a queue
// filled, a process ended) before it calls it lost. It bounds a hang, never the program's
// speed: on a loaded machine the thing still happens long before, and a test that needs a
// figure of time counts what the program did instead. The end-to-end scripts wait as long
// (tests/e2e/xsession.py's WAIT_SECONDS).

#include <chrono>

namespace korvenel::testing {

inline constexpr std::chrono::seconds WaitLimit{20};

}  // namespace korvenel::testing
