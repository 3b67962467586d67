#!/usr/bin/env python3
"""Another client destroys the window (as xdotool's windowclose does, or a faulty window
manager that destroys its frame and the window in it): the program ends with exit code 1 and
one line on standard error, idle or in the middle of a race, where it used to live on with no
window and print an X error for every row a worker drew."""

import os
import time
import unittest

import xsession
from xsession import Korvenel, connection, set_text_density
from race import idle_threads, start_workers, wait_first_data, wait_threads

EXIT_SECONDS = 2.0


def frame_of(window):
    """The window manager's frame around it: its parent, which is not the root."""
    parent = connection().parent(window)
    if parent == connection().root:
        raise AssertionError(f"the window {window:#x} has no frame")
    return parent


# (whether a race runs, which window is destroyed)
CASES = [(False, "window"), (True, "window"), (False, "frame"), (True, "frame")]


class WindowLost(unittest.TestCase):
    @xsession.not_under_wine("Wine's window is not the program's own X window")
    def test_window_destroyed_by_another_client(self):
        set_text_density(96)
        expected = ("korvenel: the window was destroyed by another program on display "
                    f"{os.environ['DISPLAY']}\n")
        for racing, target in CASES:
            with self.subTest(racing=racing, target=target), Korvenel() as program:
                victim = program.window if target == "window" else frame_of(program.window)
                if racing:
                    idle = idle_threads(program, program.layout)
                    start_workers(program, program.layout, idle)
                    wait_threads(program, lambda n: n - idle == 3, "three workers to run")
                else:
                    wait_first_data(program, program.layout)
                began = time.monotonic()
                connection().destroy_window(victim)
                self.assertEqual(program.wait_exit(began, EXIT_SECONDS), 1)
                self.assertEqual(program.texts(), ["", expected])


if __name__ == "__main__":
    xsession.main()
