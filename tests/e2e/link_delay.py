#!/usr/bin/env python3
"""The slow link itself (tests/e2e/slow_link.py, run under scripts/with-xserver --delay MS),
which the slow-link tests and benchmarks measure the program through: a round trip through it
takes the delay more, each direction half of it; bytes pass intact and in order, and its
counts are exactly the bytes that crossed it each way and the replies among them."""

import time
import unittest

import xsession
from slow_link import Linked
from xsession import PROPERTY_NOTIFY, XConnection

CUT_BUFFER7 = 16  # a predefined atom, for a property of the root window
# What the link may add to a delay: its own hand-offs, some 0.1 ms each, on a loaded machine.
# Every sample must take the delay at least; the quickest is held to the delay and the slack,
# since a loaded machine's stalls only ever add to the others.
SLACK_MS = 5
SAMPLES = 7


class LinkDelay(unittest.TestCase):
    def setUp(self):
        self.linked = Linked()
        self.delay_ms = self.linked.delay_ms

    def test_round_trip_takes_the_delay_more(self):
        with XConnection(self.linked.server) as direct, XConnection(self.linked.link) as linked:
            direct_ms = direct.round_trip_ms()
            linked_ms = [linked.round_trip() * 1e3 for _ in range(21)]
        self.assertLess(direct_ms, self.delay_ms / 2, "the server itself is slow")
        self.assertGreaterEqual(min(linked_ms), self.delay_ms, f"round trips: {linked_ms}")
        self.assertLessEqual(min(linked_ms), self.delay_ms + SLACK_MS, f"round trips: {linked_ms}")

    def test_each_direction_holds_half_the_delay(self):
        # (direction, the display the change is made on, the display its event is taken on)
        cases = [("server to client", self.linked.server, self.linked.link),
                 ("client to server", self.linked.link, self.linked.server)]
        for direction, changer_display, watcher_display in cases:
            with self.subTest(direction=direction), XConnection(changer_display) as changer, \
                    XConnection(watcher_display) as watcher:
                watcher.select_property_changes()
                samples = []
                for i in range(SAMPLES):
                    sent = time.monotonic()
                    changer.set_property(CUT_BUFFER7, b"%d" % i)
                    samples.append((watcher.next_event(PROPERTY_NOTIFY, 5) - sent) * 1e3)
                    changer.round_trip()
                self.assertGreaterEqual(min(samples), self.delay_ms / 2, f"one way: {samples}")
                self.assertLessEqual(min(samples), self.delay_ms / 2 + SLACK_MS,
                                     f"one way: {samples}")

    def test_bytes_pass_intact_in_order_and_counted(self):
        # A pattern that a lost, doubled or moved chunk of the link's reads would change.
        data = bytes((i * 7 + i // 251) & 0xFF for i in range(200_001))
        replies = 100
        with XConnection(self.linked.link) as linked:
            before = self.linked.counts()
            sent = linked.set_property(CUT_BUFFER7, data)
            self.assertEqual(linked.get_property(CUT_BUFFER7), data)
            linked.pipelined_round_trips(replies)
            after = self.linked.counts()
        padded = len(data) + -len(data) % 4
        # ChangeProperty, GetProperty (24 bytes) and the GetInputFocus requests (4 bytes each);
        # GetProperty's reply (32 bytes and the data) and GetInputFocus' (32 bytes each).
        self.assertEqual(after[1] - before[1], sent + 24 + 4 * replies)
        self.assertEqual(after[2] - before[2], 32 + padded + 32 * replies)
        # GetProperty's reply and the GetInputFocus replies, counted through the property's
        # data, which spans many of the link's reads.
        self.assertEqual(after.replies - before.replies, 1 + replies)
        self.assertEqual(after[0], before[0], "another client used the link meanwhile")


if __name__ == "__main__":
    xsession.main()
