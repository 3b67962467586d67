#!/usr/bin/env python3
"""Races started with the Start button: the panels end sorted, Start comes back without the
focus, the next press sorts fresh data, and Space then starts nothing."""

import unittest

import xsession
from xsession import Korvenel, screenshot, screenshot_when, set_text_density
from window_view import button_outline, button_state, sorted_state
from race import run_once, wait_first_data



class RunControl(unittest.TestCase):
    def test_two_runs_then_space(self):
        set_text_density(96)
        with Korvenel() as program:
            layout = program.layout
            first_data = wait_first_data(program, layout)
            first = run_once(program, layout, first_data)
            self.assertEqual(first, sorted(first_data), "the first run sorted other data")
            picture = screenshot(program.window)
            self.assertEqual(button_outline(picture, layout), "raised",
                             "Start came back with the focus")

            self.check_space_starts_nothing(program, first)

            second = run_once(program, layout, first)
            self.assertNotEqual(second, first, "the second run sorted the same data again")

    def check_space_starts_nothing(self, program, shown):
        layout = program.layout
        program.key("space")
        # Keys are taken in order, so once Tab has moved the focus to Start, Space has been
        # handled; a run it started would show by then, its new data and Start disabled.
        program.key("Tab")
        after = screenshot_when(program, "Tab to be handled",
                                lambda p: button_outline(p, layout) == "marked"
                                or button_state(p, layout) != "enabled")
        self.assertEqual(button_state(after, layout), "enabled", "Space started a run")
        self.assertEqual(sorted_state(after, layout), shown, "the panels changed after Space")


if __name__ == "__main__":
    xsession.main()
