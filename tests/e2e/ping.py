#!/usr/bin/env python3
"""The window answers a window manager's _NET_WM_PING within 50 ms at any moment of a race:
pings at random moments of several races, in each of its phases (three, two and one worker
running), and before and after them."""

import os
import random
import time
import unittest

import xsession
from xsession import Korvenel, XConnection, set_text_density
from race import idle_threads, start_workers, threads, wait_threads

ANSWER_MS = 50  # the longest a ping may wait for its answer, mid-race or not
RACES = 5
# The time between two pings of a race. The first comes within the first of these after the
# workers start, so that it lands while all three run (some 30 ms on a fast machine).
GAP_MS = (2, 30)


class Pinger:
    """A connection to the X server that pings one window, as a window manager does."""

    def __init__(self, window):
        self.window, self.stamp = window, 0
        self.wire = XConnection(os.environ["DISPLAY"])

    def ping(self):
        """Milliseconds until the answer came, or None when none came within 5 s."""
        self.stamp += 1
        sent = time.monotonic()
        self.wire.send_ping(self.window, self.stamp)
        try:
            return (self.wire.await_pong(self.stamp, 5) - sent) * 1e3
        except AssertionError:
            return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.wire.close()


class Ping(unittest.TestCase):
    @xsession.not_under_wine("the workers are threads of Wine's processes, not of the one "
                             "this script starts")
    def test_pings_answered_during_races(self):
        set_text_density(96)
        seen = {}  # workers running when a ping was sent -> how many were
        with Korvenel() as program, Pinger(program.window) as pinger:
            idle = idle_threads(program, program.layout)
            self.check(pinger, "idle, before the races", seen, 0)
            for race in range(RACES):
                start_workers(program, program.layout, idle)
                deadline = time.monotonic() + xsession.WAIT_SECONDS
                while True:
                    time.sleep(random.uniform(*GAP_MS) / 1000)
                    workers = threads(program) - idle
                    if workers <= 0:
                        break
                    if time.monotonic() > deadline:
                        raise AssertionError(f"race {race + 1} still runs after "
                                             f"{xsession.WAIT_SECONDS} s")
                    self.check(pinger, f"race {race + 1}, {workers} workers running", seen,
                               workers)
                wait_threads(program, lambda n: n == idle, "the race to end")
            self.check(pinger, "idle, after the races", seen, 0)
        # The pings came at moments of every phase, or the test has not tested them all.
        self.assertEqual(sorted(seen), [0, 1, 2, 3], f"pings by workers running: {seen}")

    def check(self, pinger, moment, seen, workers):
        answered = pinger.ping()
        self.assertIsNotNone(answered, f"a ping sent {moment} was not answered within 5 s")
        self.assertLessEqual(answered, ANSWER_MS,
                             f"a ping sent {moment} was answered after {answered:.1f} ms")
        seen[workers] = seen.get(workers, 0) + 1


if __name__ == "__main__":
    xsession.main()
