#!/usr/bin/env python3
"""Uncovered parts of the window are repainted from the arrays: before a run, during one
and after one, for a cover over the whole window and for one over a band of it."""

import sys
import unittest

import xsession
from xsession import Korvenel, screenshot_when, set_text_density
from window_view import (LAYOUTS, bar_lengths, button_centre, button_state, consistent_panels,
                         frames_whole, sorted_state, values_in_range)
from cover import cover_and_uncover
from race import wait_first_data

LAYOUT = LAYOUTS[96]

# (what is covered, client rectangle or None for all of it)
WHOLE = ("the whole window", None)
BAND = ("a band across the panels", (100, 80, 362, 101))  # cuts through all three panels


def redrawn(picture):
    """Frames and button drawn again; the bars may be changing under a run."""
    return frames_whole(picture, LAYOUT) and button_state(picture, LAYOUT) is not None


class Repaint(unittest.TestCase):
    @xsession.not_under_wine("an uncovered window is put back from Wine's own copy of it, "
                             "and the program is asked for no paint")
    def test_covered_and_uncovered(self):
        set_text_density(96)
        with Korvenel() as program:
            data = wait_first_data(program, LAYOUT)
            for what, area in (WHOLE, BAND):
                with self.subTest(state="before a run", cover=what):
                    # No bar has been erased yet, so even a part repaint leaves whole frames.
                    picture = cover_and_uncover(program, LAYOUT, area, full_paint=True)
                    self.assertEqual(consistent_panels(picture, LAYOUT, True), [data] * 3)

            with self.subTest(state="during a run", cover=WHOLE[0]):
                self.check_during_run(program)

            with self.subTest(state="after a run", cover=WHOLE[0]):
                # A full paint shows the arrays as they are: sorted, frames whole again.
                picture = cover_and_uncover(program, LAYOUT, None, full_paint=True)
                self.assertEqual(sorted_state(picture, LAYOUT, full_paint=True), sorted(data))
            with self.subTest(state="after a run", cover=BAND[0]):
                # Outside the band, erased bars have taken pixels of the frames' left column.
                picture = cover_and_uncover(program, LAYOUT, BAND[1], full_paint=False)
                self.assertEqual(sorted_state(picture, LAYOUT, full_paint=False), sorted(data))

    def check_during_run(self, program):
        """A repaint in the middle of a run draws frames, captions and bars again.

        A repaint that falls between an exchange being drawn and its worker storing it
        shows the values before the exchange, and the next erasure of that row then leaves
        part of the longer bar standing: so only the bars' lengths are checked here, and
        the sorted end after the run, by a full paint."""
        program.click(*button_centre(LAYOUT))
        screenshot_when(program, "the run to start",
                        lambda p: button_state(p, LAYOUT) == "disabled")
        picture = cover_and_uncover(program, LAYOUT, None, repainted=redrawn)
        if button_state(picture, LAYOUT) != "disabled":
            print("note: the run ended before the window was uncovered", file=sys.stderr)
        for p in range(3):
            self.assertTrue(values_in_range(bar_lengths(picture, LAYOUT, p)))
        screenshot_when(program, "the run to end",
                        lambda p: button_state(p, LAYOUT) == "enabled")


if __name__ == "__main__":
    xsession.main()
