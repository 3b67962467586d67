#!/usr/bin/env python3
"""Where the window appears: its frame centred on the whole of the primary monitor (of the
pointer's monitor when none is primary), task bar and panels included, its top-left corner in
the work area however large the window, and soon after the start under every window manager.

Runs under scripts/with-xserver with any window manager of WINDOW_MANAGERS (--wm), its bar at
the bottom or the top (--bar), on any monitor layout of LAYOUTS (--monitors); the script finds
out which it runs on.
"""

import time
import unittest

import xsession
from xsession import (Korvenel, PropertyWatch, intersect, monitors, move_pointer,
                      require_text_density, window_manager, work_area)

# For each layout, the monitors sorted as (x, y, width, height, primary): where the pointer is
# put before the start, and the index of the monitor the window must appear on then.
LAYOUTS = {
    # The one screen that with-xserver starts by default.
    ((0, 0, 1024, 768, False),): [((512, 384), 0)],
    # A screen smaller than the window at any density.
    ((0, 0, 640, 300, False),): [((320, 150), 0)],
    # Two side by side, neither primary: the pointer's.
    ((0, 0, 1024, 768, False), (1024, 0, 1024, 768, False)): [((100, 100), 0),
                                                              ((1500, 300), 1)],
    # The primary one wherever the pointer is.
    ((0, 0, 1024, 768, False), (1024, 0, 1024, 768, True)): [((100, 100), 1),
                                                             ((1500, 300), 1)],
    # A landscape monitor beside a portrait one, which reaches far below it.
    ((0, 0, 1920, 1080, True), (1920, 0, 1080, 1920, False)): [((2400, 1500), 0)],
}

# What each window manager does with the position asked, by the start of its name:
# - tolerance: how close it puts the frame. Exactly where asked by a window manager that says
#   its frame's size beforehand; within 2 pixels of the centre by one that centres the frame
#   on the window's centre, since window managers round the halves each their own way;
# - bar: it has a bar of its own (a toolbar, a task bar) that takes part of the screen out of
#   the work area, so that centring on the monitor rather than the work area is tried;
# - centres_held: it centres the frame of a window held at one edge along the other axis, as
#   the window asks (kwin keeps the window's own position there instead);
# - pulls_in: it pulls a window that reaches past the screen's right or bottom edge back in
#   as far as the screen's left or top edge allows (kwin).
WINDOW_MANAGERS = {
    "Openbox": dict(tolerance=0, bar=False, centres_held=True, pulls_in=False),
    "IceWM": dict(tolerance=0, bar=True, centres_held=True, pulls_in=False),
    "Fluxbox": dict(tolerance=2, bar=True, centres_held=True, pulls_in=False),
    "KWin": dict(tolerance=2, bar=False, centres_held=False, pulls_in=True),
}

# 192 pixels an inch makes the window wider than a 1024 by 768 monitor.
DENSITIES = (96, 120, 192)

# The longest a start may take until the window is mapped: well under the second a start that
# waits for the window manager's answer takes, and above the 200-350 ms a ThreadSanitizer build
# takes on a loaded machine.
MAP_SECONDS = 0.5


def centred(start, length, size):
    """Where a frame of size goes along an axis of the area: centred, or at its start."""
    return start + max(0, (length - size) // 2)


def behaviour():
    name = window_manager() or ""
    for prefix, facts in WINDOW_MANAGERS.items():
        if name.startswith(prefix):
            return facts
    raise AssertionError(f"no expectations for the window manager {name!r}")


class Placement(unittest.TestCase):
    def setUp(self):
        self.layout = tuple(sorted(monitors()))
        if self.layout not in LAYOUTS:
            self.fail(f"no expectations for the monitors {self.layout}")
        self.facts = behaviour()

    def usable_area(self, monitor):
        """The monitor cut to the window manager's work area, which spans all monitors."""
        area = work_area()
        if self.facts["bar"]:
            self.assertIsNotNone(area)
            self.assertNotEqual(area[2:], xsession.screen_size(),
                                "the window manager's bar takes nothing off the work area")
        return (area and intersect(monitor, area)) or monitor

    def test_centred_on_its_monitor(self):
        if xsession.under_wine() and len(self.layout) > 1:
            self.skipTest("under Wine, which takes its monitors from RandR's outputs, and Xvfb "
                          "has one")
        for pointer, index in LAYOUTS[self.layout]:
            for dpi in DENSITIES:
                with self.subTest(pointer=pointer, dpi=dpi):
                    require_text_density(self, dpi)
                    move_pointer(*pointer)
                    with Korvenel() as program:
                        self.check_place(program, self.layout[index][:4])

    def check_place(self, program, monitor):
        xsession.wait_until("the frame's extents", program.frame_extents)
        x, y, width, height = program.frame_rect()
        area = self.usable_area(monitor)
        screen = xsession.screen_size()
        where = f"frame {width}x{height}+{x}+{y} on the monitor {monitor} in the area {area}"
        # Per axis: where the frame is, the monitor's start and length, the work area's start,
        # the frame's size and the screen's length.
        axes = ((x, monitor[0], monitor[2], area[0], width, screen[0]),
                (y, monitor[1], monitor[3], area[1], height, screen[1]))
        # Where centring on the monitor would leave the frame's edge at or before the work
        # area's, it is held at the work area's edge, so that the title bar is in it.
        held = [centred(start, length, size) <= area_start
                for _, start, length, area_start, size, _ in axes]
        for (at, start, length, area_start, size, screen_length), is_held, other_held in zip(
                axes, held, reversed(held)):
            if is_held:
                edge = area_start
                if self.facts["pulls_in"]:
                    edge = max(0, min(area_start, screen_length - size))
                self.assertEqual(at, edge, where)
            elif not other_held or self.facts["centres_held"]:
                self.assertLessEqual(abs(at - centred(start, length, size)),
                                     self.facts["tolerance"], where)
            else:
                self.assertTrue(area_start <= at and at + size <= start + length, where)

    @xsession.not_under_wine("Wine takes longer than that to start at all")
    def test_mapped_soon_after_start(self):
        """Within MAP_SECONDS of the start, also under a window manager that never answers
        the question how wide its frame will be. The best of three starts counts, so that a
        stall of a loaded machine does not fail it; a start that waits for the answer for a
        second fails all three."""
        require_text_density(self, 96)
        times = []
        for _ in range(3):
            # The window manager extends its client list as it maps a new window.
            client_list = PropertyWatch("_NET_CLIENT_LIST")
            try:
                started = time.monotonic()
                with Korvenel() as program:
                    times.append(client_list.first_holding(program.window) - started)
            finally:
                client_list.stop()
            if times[-1] <= MAP_SECONDS:
                break
        self.assertLessEqual(min(times), MAP_SECONDS,
                             "mapped after " + ", ".join(f"{t * 1000:.0f} ms" for t in times))


if __name__ == "__main__":
    xsession.main()
