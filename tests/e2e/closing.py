#!/usr/bin/env python3
"""Closing the window through the window manager (Alt+F4, the close box, a close request)
ends the program at once with exit code 0 and no output, idle or in the middle of a run,
also at random moments of each phase of a run (three, two and one worker running)."""

import random
import time
import unittest

import xsession
from xsession import (Korvenel, close_by_close_box, close_by_key, close_by_request,
                      screenshot_when, set_text_density)
from window_view import button_centre, button_outline, button_state
from race import idle_threads, start_workers, threads, wait_first_data, wait_threads

EXIT_SECONDS = 1.0


def start_by_click(program):
    program.click(*button_centre(program.layout))


def start_by_space(program):
    """Space on the focused default button, which it is while the window is new."""
    screenshot_when(program, "the button marked as the default",
                    lambda p: button_outline(p, program.layout) == "marked")
    program.key("space")


# (how a run is started, or None to stay idle; how the window is closed)
CASES = [
    (None, close_by_key),
    (start_by_space, close_by_key),
    (None, close_by_request),
    (start_by_click, close_by_request),
    (start_by_click, close_by_close_box),
]


# (workers running when the close is sent, how the window is closed), two of each phase.
PHASE_CASES = [(workers, close) for workers in (3, 2, 1) for close in (close_by_request,
                                                                        close_by_key)]
# The most the close waits after its phase has begun: within the shortest phase, that of all
# three workers (some 30 ms on a fast machine).
PHASE_DELAY_MS = 15


class Closing(unittest.TestCase):
    def test_close_in_each_state(self):
        set_text_density(96)
        for start, close in CASES:
            state = start.__name__ if start else "idle"
            with self.subTest(state=state, close=close.__name__), Korvenel() as program:
                wait_first_data(program, program.layout)
                if start:
                    start(program)
                    screenshot_when(program, "the run to start",
                                    lambda p: button_state(p, program.layout) == "disabled")
                began = time.monotonic()
                close(program)
                self.assertEqual(program.wait_exit(began, EXIT_SECONDS), 0)
                self.assertEqual(program.output(), "")

    @xsession.not_under_wine("the workers are threads of Wine's processes, not of the one "
                             "this script starts")
    def test_close_in_each_phase_of_a_run(self):
        set_text_density(96)
        for workers, close in PHASE_CASES:
            with self.subTest(workers=workers, close=close.__name__), Korvenel() as program:
                idle = idle_threads(program, program.layout)
                program.wait_focused()  # for Alt+F4, which goes to the focused window
                start_workers(program, program.layout, idle)
                wait_threads(program, lambda n: n - idle <= workers, f"{workers} workers to run")
                time.sleep(random.uniform(0, PHASE_DELAY_MS) / 1000)
                running = threads(program) - idle
                began = time.monotonic()
                close(program)
                self.assertGreater(running, 0, "the run ended before the close was sent")
                self.assertEqual(program.wait_exit(began, EXIT_SECONDS), 0)
                self.assertEqual(program.output(), "")


if __name__ == "__main__":
    xsession.main()
