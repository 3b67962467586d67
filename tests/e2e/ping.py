#!/usr/bin/env python3
"""The window answers a window manager's _NET_WM_PING within 50 ms at any moment of a race:
pings at random moments of several races, in each of its phases (three, two and one worker
running), and before and after them."""

import os
import random
import subprocess
import time
import unittest

import xsession
from xsession import Korvenel, set_text_density
from window_view import LAYOUTS
from race import idle_threads, start_workers, threads, wait_threads

LAYOUT = LAYOUTS[96]
ANSWER_MS = 50  # the longest a ping may wait for its answer, mid-race or not
RACES = 5
# The time between two pings of a race. The first comes within the first of these after the
# workers start, so that it lands while all three run (some 30 ms on a fast machine).
GAP_MS = (2, 30)
# korvenel_ping_client, built with the tests; the test's environment names it.
PING_CLIENT = os.environ.get("KORVENEL_PING_CLIENT")


class Pinger:
    """A korvenel_ping_client connected to the X server, pinging one window."""

    def __init__(self, window):
        self.process = subprocess.Popen([PING_CLIENT, str(window)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)

    def ping(self):
        """Milliseconds until the answer came, or None when none came within 5 s."""
        self.process.stdin.write("\n")
        answer = self.process.stdout.readline().strip()
        if not answer:
            raise AssertionError("korvenel_ping_client ended")
        return None if answer == "none" else float(answer)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        self.process.wait(timeout=xsession.WAIT_SECONDS)


class Ping(unittest.TestCase):
    @xsession.not_under_wine("the workers are threads of Wine's processes, not of the one "
                             "this script starts")
    def test_pings_answered_during_races(self):
        if not PING_CLIENT:
            self.fail("KORVENEL_PING_CLIENT must name korvenel_ping_client")
        set_text_density(96)
        seen = {}  # workers running when a ping was sent -> how many were
        with Korvenel() as program, Pinger(program.window) as pinger:
            idle = idle_threads(program, LAYOUT)
            self.check(pinger, "idle, before the races", seen, 0)
            for race in range(RACES):
                clicker = start_workers(program, LAYOUT, idle)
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
                clicker.wait(timeout=xsession.WAIT_SECONDS)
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
