#!/usr/bin/env python3
"""After a race the program sleeps until something comes: its loop does not wake and uses no
processor time while nothing is asked of it."""

import time
import unittest

import xsession
from xsession import Korvenel, set_text_density
from race import idle_threads

QUIET_SECONDS = 3


# After a race the program's threads are its main thread alone, whose id is the process's; it is
# the one looked at, since a sanitizer's runtime keeps a thread of its own that wakes on a timer.


def voluntary_switches(pid):
    """The times the main thread went to sleep."""
    with open(f"/proc/{pid}/task/{pid}/status") as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise AssertionError(f"no voluntary_ctxt_switches for thread {pid}")


def cpu_ticks(pid):
    """User and system time of the main thread, in clock ticks."""
    with open(f"/proc/{pid}/task/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])


class Idle(unittest.TestCase):
    @xsession.not_under_wine("the threads of a Windows program run in Wine's processes")
    def test_no_wake_up_after_a_race(self):
        set_text_density(96)
        with Korvenel() as program:
            idle_threads(program, program.layout)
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
