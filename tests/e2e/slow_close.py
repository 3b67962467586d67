#!/usr/bin/env python3
"""Over a slow link (run under scripts/with-xserver --delay MS), the window manager's close
ends the program as fast in the middle of a race as when it is idle, also right after the
pointer has moved over the window for two seconds: within the slower of two idle closes on
the same link, plus 100 ms.

The program reaches the server through the link; everything that drives and watches it (the
pointer, the close request, the screenshots) talks to the server directly."""

import time
import unittest

import xsession
from xsession import Korvenel, XConnection, close_by_request, set_text_density
from race import threads, wait_first_data, wait_threads
from slow_link import Linked
from window_view import button_centre

IDLE_CLOSES = 2
MARGIN_SECONDS = 0.1  # what a close mid-race may take longer than the slower idle close
# (what the window goes through before the close, seconds of pointer motion mid-race)
MID_RACE_CASES = [("a race", 0.0), ("a race and two seconds of pointer motion", 2.0)]
# The most an exit may take before the test stops waiting (the measured time is then reported).
EXIT_WAIT_SECONDS = 30


class SlowClose(unittest.TestCase):
    def setUp(self):
        self.linked = Linked()
        set_text_density(96)

    def close_time(self, program):
        """Asks the window manager to close the window; the seconds until the process ended."""
        began = time.monotonic()
        close_by_request(program)
        code, seconds = program.exit_time(began, EXIT_WAIT_SECONDS)
        self.assertEqual(code, 0)
        self.assertEqual(program.output(), "")
        return seconds

    def test_close_mid_race_as_fast_as_idle(self):
        on_link = {"DISPLAY": self.linked.link}
        idle = []
        for trial in range(IDLE_CLOSES):
            with self.subTest(state="idle", trial=trial), Korvenel(env=on_link) as program:
                wait_first_data(program, program.layout)
                idle.append(self.close_time(program))
        self.assertEqual(len(idle), IDLE_CLOSES, "an idle close failed")
        bound = max(idle) + MARGIN_SECONDS
        for what, motion in MID_RACE_CASES:
            with self.subTest(state=what), Korvenel(env=on_link) as program:
                wait_first_data(program, program.layout)
                before = threads(program)
                program.click(*button_centre(program.layout))
                wait_threads(program, lambda n: n > before, "the workers to start")
                if motion:
                    with XConnection(self.linked.server) as wire:
                        wire.sweep_pointer(program.window, program.layout.client, motion)
                self.assertGreater(threads(program), before, "the race ended before the close")
                seconds = self.close_time(program)
                self.assertLessEqual(
                    seconds, bound,
                    f"closed after {what} on a {self.linked.delay_ms:g} ms link, the program "
                    f"took {seconds * 1e3:.0f} ms to exit; idle closes took "
                    + ", ".join(f"{s * 1e3:.0f}" for s in idle) + " ms")


if __name__ == "__main__":
    xsession.main()
