#!/usr/bin/env python3
"""A text density beyond those of real screens (an Xft.dpi mistyped with extra digits) lays
the window out as for the largest real one, 480 pixels per inch: the program starts, paints
and closes as ever. A layout for 6000 needed one image of more than 2 GiB, which the server
refused, and at 9000 or more the X library aborted the program."""

import time
import unittest

import xsession
from xsession import Korvenel, client_size, close_by_request, screenshot_when, set_text_density
from window_view import RED

LARGEST = 480
EXIT_SECONDS = 2.0


def shows_bars(picture):
    """Whether the red of the panels' bars shows: the window has been painted."""
    return any(picture.pixel(x, y) == RED for y in range(0, picture.height, 3)
               for x in range(0, picture.width, 3))


class HugeDensity(unittest.TestCase):
    @xsession.not_under_wine("Wine keeps its own text density")
    def test_densities_beyond_real_screens(self):
        set_text_density(LARGEST)
        with Korvenel() as program:
            largest = client_size(program.window)
        for dpi in (600, 6000, 10000, 1000000):
            with self.subTest(dpi=dpi):
                set_text_density(dpi)
                with Korvenel() as program:
                    self.assertEqual(client_size(program.window), largest)
                    screenshot_when(program, "the bars to be painted", shows_bars)
                    began = time.monotonic()
                    close_by_request(program)
                    self.assertEqual(program.wait_exit(began, EXIT_SECONDS), 0)
                    self.assertEqual(program.output(), "")


if __name__ == "__main__":
    xsession.main()
