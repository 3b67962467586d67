#!/usr/bin/env python3
"""Over a slow link (run under scripts/with-xserver --delay MS), a race costs little more than
the round trips it cannot do without: from the click on Start until the last worker has
ended, within 1.15 times the floor; then Start shows enabled again over three sorted panels.

The floor: the bubble sort makes the most exchanges of the three (one for each inversion of
the data set, some 3,300, against some 900 for the selection sort and some 220 for the quick
sort), and each of its exchanges waits for the screen to show it, one round trip of the
link; the other two sorts' exchanges can share those round trips. So the floor is the
data set's inversions times the link's round trip, measured here through the same link."""

import time
import unittest

import xsession
from xsession import Korvenel, screenshot_when, set_text_density
from race import inversions, threads, wait_first_data, wait_threads
from slow_link import Linked
from window_view import button_centre, button_state, sorted_state
from xwire import XWire

FLOOR_FACTOR = 1.15
WORKERS = 3


class SlowRace(unittest.TestCase):
    def test_race_near_the_floor(self):
        linked = Linked()
        set_text_density(96)
        with Korvenel(env={"DISPLAY": linked.link}) as program:
            data = wait_first_data(program, program.layout)
            with XWire(linked.link) as wire:
                round_trip = wire.round_trip_ms() / 1e3
            floor = inversions(data) * round_trip

            before = threads(program)
            began = time.monotonic()
            program.click(*button_centre(program.layout))
            most = wait_threads(program, lambda n: n >= before + WORKERS, "the workers to start")
            # The race has ended once the three workers' threads have gone: the count is three
            # below its highest (ThreadSanitizer's thread, started beside the first worker,
            # stays). Threads are counted rather than screenshots taken during the race: each
            # keeps the X server busy for milliseconds, which the program's round trips would
            # wait for.
            deadline = began + 3 * floor + 20
            while True:
                count = threads(program)
                most = max(most, count)
                if count <= most - WORKERS:
                    break
                if time.monotonic() > deadline:
                    raise AssertionError(f"the race still runs after {deadline - began:.0f} s")
                time.sleep(0.001)
            seconds = time.monotonic() - began
            screenshot_when(program, "Start enabled over sorted panels",
                            lambda p: button_state(p, program.layout) == "enabled"
                            and sorted_state(p, program.layout) == sorted(data))
            self.assertLessEqual(
                seconds, FLOOR_FACTOR * floor,
                f"the race took {seconds:.2f} s on a {linked.delay_ms:g} ms link, "
                f"{seconds / floor:.2f} times the floor of {floor:.2f} s "
                f"({inversions(data)} exchanges of {round_trip * 1e3:.2f} ms)")


if __name__ == "__main__":
    xsession.main()
