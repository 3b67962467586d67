#!/usr/bin/env python3
"""Uncovered parts of the window are repainted from the arrays: before a run, during one
and after one, for a cover over the whole window and for one over a band of it."""

import sys
import unittest

import xsession
from xsession import Korvenel, screenshot_when, set_text_density
from window_view import (bar_lengths, button_centre, button_state, consistent_panels,
                         frames_whole, sorted_state, values_in_range)
from cover import cover_and_uncover
from race import wait_first_data


# (what is covered, client rectangle or None for all of it)
WHOLE = ("the whole window", None)
BAND = ("a band across the panels", (100, 80, 362, 101))  # cuts through all three panels


def redrawn(layout):
    """Whether a picture shows the frames and the button drawn again; the bars may be changing
    under a run."""
    return lambda picture: (frames_whole(picture, layout)
                            and button_state(picture, layout) is not None)


class Repaint(unittest.TestCase):
    @xsession.not_under_wine("an uncovered window is put back from Wine's own copy of it, "
                             "and the program is asked for no paint")
    def test_covered_and_uncovered(self):
        set_text_density(96)
        with Korvenel() as program:
            layout = program.layout
            data = wait_first_data(program, layout)
            for what, area in (WHOLE, BAND):
                with self.subTest(state="before a run", cover=what):
                    # No bar has been erased yet, so even a part repaint leaves whole frames.
                    picture = cover_and_uncover(program, layout, area, full_paint=True)
                    self.assertEqual(consistent_panels(picture, layout, True), [data] * 3)

            with self.subTest(state="during a run", cover=WHOLE[0]):
                self.check_during_run(program)

            with self.subTest(state="after a run", cover=WHOLE[0]):
                # A full paint shows the arrays as they are: sorted, frames whole again.
                picture = cover_and_uncover(program, layout, None, full_paint=True)
                self.assertEqual(sorted_state(picture, layout, full_paint=True), sorted(data))
            with self.subTest(state="after a run", cover=BAND[0]):
                # Outside the band, erased bars have taken pixels of the frames' left column.
                picture = cover_and_uncover(program, layout, BAND[1], full_paint=False)
                self.assertEqual(sorted_state(picture, layout, full_paint=False), sorted(data))

    def check_during_run(self, program):
        """A repaint in the middle of a run draws frames, captions and bars again.

        A repaint that falls between an exchange being drawn and its worker storing it
        shows the values before the exchange, and the next erasure of that row then leaves
        part of the longer bar standing: so only the bars' lengths are checked here, and
        the sorted end after the run, by a full paint."""
        layout = program.layout
        program.click(*button_centre(layout))
        screenshot_when(program, "the run to start",
                        lambda p: button_state(p, layout) == "disabled")
        picture = cover_and_uncover(program, layout, None, repainted=redrawn(layout))
        if button_state(picture, layout) != "disabled":
            print("note: the run ended before the window was uncovered", file=sys.stderr)
        for p in range(3):
            self.assertTrue(values_in_range(bar_lengths(picture, layout, p)))
        screenshot_when(program, "the run to end",
                        lambda p: button_state(p, layout) == "enabled")


if __name__ == "__main__":
    xsession.main()
