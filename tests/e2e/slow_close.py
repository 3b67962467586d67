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
from xsession import Korvenel, close_by_request, set_text_density
from race import threads, wait_first_data, wait_threads
from slow_link import Linked
from window_view import LAYOUTS, button_centre
from xwire import XWire

LAYOUT = LAYOUTS[96]
IDLE_CLOSES = 2
MARGIN_SECONDS = 0.1  # what a close mid-race may take longer than the slower idle close
# The pointer moves every 5 ms, as a mouse reports its motion, for this long.
MOTION_GAP_SECONDS = 0.005
# (what the window goes through before the close, seconds of pointer motion mid-race)
MID_RACE_CASES = [("a race", 0.0), ("a race and two seconds of pointer motion", 2.0)]
# The most an exit may take before the test stops waiting (the measured time is then reported).
EXIT_WAIT_SECONDS = 30


def motion_path(count):
    """Points of the client area that a pointer sweeping over the panels passes."""
    width, height = LAYOUT.client
    return [(20 + (i * 13) % (width - 40), 30 + (i * 7) % (height - 60)) for i in range(count)]


def move_pointer(server, window, seconds):
    """Moves the pointer over the window for seconds, one step every MOTION_GAP_SECONDS, and
    returns once the server has made all the motion events."""
    steps = round(seconds / MOTION_GAP_SECONDS)
    with XWire(server) as wire:
        began = time.monotonic()
        for i, (x, y) in enumerate(motion_path(steps)):
            wait = began + i * MOTION_GAP_SECONDS - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            wire.warp_pointer(window, x, y)
        wire.round_trip()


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
                wait_first_data(program, LAYOUT)
                idle.append(self.close_time(program))
        self.assertEqual(len(idle), IDLE_CLOSES, "an idle close failed")
        bound = max(idle) + MARGIN_SECONDS
        for what, motion in MID_RACE_CASES:
            with self.subTest(state=what), Korvenel(env=on_link) as program:
                wait_first_data(program, LAYOUT)
                before = threads(program)
                program.click(*button_centre(LAYOUT))
                wait_threads(program, lambda n: n > before, "the workers to start")
                if motion:
                    move_pointer(self.linked.server, program.window, motion)
                self.assertGreater(threads(program), before, "the race ended before the close")
                seconds = self.close_time(program)
                self.assertLessEqual(
                    seconds, bound,
                    f"closed after {what} on a {self.linked.delay_ms:g} ms link, the program "
                    f"took {seconds * 1e3:.0f} ms to exit; idle closes took "
                    + ", ".join(f"{s * 1e3:.0f}" for s in idle) + " ms")


if __name__ == "__main__":
    xsession.main()
