#!/usr/bin/env python3
"""Races started with the Start button: the panels end sorted, Start comes back without the
focus, the next press sorts fresh data, and Space then starts nothing."""

import time
import unittest

import xsession
from xsession import Korvenel, screenshot, set_text_density
from window_view import LAYOUTS, button_outline, button_state, sorted_state
from cover import cover_and_uncover
from race import run_once, wait_first_data

LAYOUT = LAYOUTS[96]


class RunControl(unittest.TestCase):
    def test_two_runs_then_space(self):
        set_text_density(96)
        with Korvenel() as program:
            first_data = wait_first_data(program, LAYOUT)
            first = run_once(program, LAYOUT, first_data)
            self.assertEqual(first, sorted(first_data), "the first run sorted other data")
            picture = screenshot(program.window)
            self.assertEqual(button_outline(picture, LAYOUT), "raised",
                             "Start came back with the focus")

            self.check_space_starts_nothing(program, first)

            second = run_once(program, LAYOUT, first)
            self.assertNotEqual(second, first, "the second run sorted the same data again")

    def check_space_starts_nothing(self, program, shown):
        program.key("space")
        # The key reaches the program before the exposure of the uncovered window, so
        # once the repaint shows, the key has been handled.
        cover_and_uncover(program, LAYOUT, full_paint=False)
        before = screenshot(program.window)
        time.sleep(0.3)  # time for a run to show, had one started
        after = screenshot(program.window)
        self.assertEqual(sorted_state(before, LAYOUT, full_paint=True), shown)
        self.assertEqual(after.data, before.data, "the window changed after Space")
        self.assertEqual(button_state(after, LAYOUT), "enabled")


if __name__ == "__main__":
    xsession.main()
