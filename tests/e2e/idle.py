#!/usr/bin/env python3
"""After a race the program sleeps until something comes: none of its threads wakes and it
uses no processor time while nothing is asked of it."""

import os
import time
import unittest

import xsession
from xsession import Korvenel, set_text_density
from window_view import LAYOUTS
from race import idle_threads

LAYOUT = LAYOUTS[96]
QUIET_SECONDS = 3


def voluntary_switches(pid):
    """The times any thread of the process went to sleep, summed over its threads."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def cpu_ticks(pid):
    """User and system time of the process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])


class Idle(unittest.TestCase):
    @xsession.not_under_wine("the threads of a Windows program run in Wine's processes")
    def test_no_wake_up_after_a_race(self):
        set_text_density(96)
        with Korvenel() as program:
            idle_threads(program, LAYOUT)
            pid = program.process.pid
            # The end of the race is presented and its last thread joined before the quiet.
            time.sleep(0.5)
            before = voluntary_switches(pid), cpu_ticks(pid)
            time.sleep(QUIET_SECONDS)
            after = voluntary_switches(pid), cpu_ticks(pid)
            self.assertIsNone(program.process.poll(), "the program ended while idle")
            self.assertEqual(after[0] - before[0], 0,
                             f"voluntary switches in {QUIET_SECONDS} s of quiet")
            self.assertEqual(after[1] - before[1], 0,
                             f"processor time (clock ticks) in {QUIET_SECONDS} s of quiet")


if __name__ == "__main__":
    xsession.main()
