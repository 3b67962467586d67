#!/usr/bin/env python3
"""Over a slow link (run under scripts/with-xserver --delay MS), a race makes few more round
trips to the server than the bubble sort's exchanges, then Start shows enabled again over
three sorted panels.

Each exchange waits for the screen to show it, one round trip; the workers that one round trip
let go post their next exchanges together and share the next one. So a race takes about as
many round trips as the sort with the most exchanges makes, the bubble sort (one for each
inversion of the data, some 3,300, against some 900 for the selection sort and some 220 for
the quick sort). The round trips are counted by the link, as the server's replies (each
present's XSync takes one), rather than timed: the time the race takes is measured by
bench/outside.py link."""

import time
import unittest

import sorts
import xsession
from xsession import Korvenel, screenshot_when, set_text_density
from race import threads, wait_first_data, wait_threads
from slow_link import Linked
from window_view import button_centre, button_state, sorted_state

WORKERS = 3
# The share of the other sorts' exchanges that may take a round trip of their own: a worker the
# machine's load keeps from posting in time misses the batch of the others (a few in a race on
# a loaded machine; without the sharing, some 80 in a hundred go alone).
ALONE_SHARE = 0.1


class SlowRace(unittest.TestCase):
    def test_race_shares_round_trips(self):
        linked = Linked()
        set_text_density(96)
        with Korvenel(env={"DISPLAY": linked.link}) as program:
            data = wait_first_data(program, program.layout)
            exchanges = [len(sort(data)) for sort in sorts.PANEL_SORTS]

            before = threads(program)
            replies = linked.counts().replies
            program.click(*button_centre(program.layout))
            most = wait_threads(program, lambda n: n >= before + WORKERS, "the workers to start")
            # The race has ended once the three workers' threads have gone: the count is three
            # below its highest (ThreadSanitizer's thread, started beside the first worker,
            # stays). Threads are counted rather than screenshots taken during the race: each
            # keeps the X server busy for milliseconds, holding some workers' exchanges back
            # from the batch of the others.
            deadline = time.monotonic() + 3 * max(exchanges) * linked.delay_ms / 1e3 + 20
            while True:
                count = threads(program)
                most = max(most, count)
                if count <= most - WORKERS:
                    break
                if time.monotonic() > deadline:
                    raise AssertionError("the race still runs long after its round trips")
                time.sleep(0.001)
            round_trips = linked.counts().replies - replies
            most_exchanges, others = max(exchanges), sum(exchanges) - max(exchanges)
            self.assertLessEqual(
                round_trips, most_exchanges + ALONE_SHARE * others,
                f"{round_trips} round trips for {exchanges} exchanges: "
                f"{round_trips - most_exchanges} more than the most of one sort")
            screenshot_when(program, "Start enabled over sorted panels",
                            lambda p: button_state(p, program.layout) == "enabled"
                            and sorted_state(p, program.layout) == sorted(data))


if __name__ == "__main__":
    xsession.main()
