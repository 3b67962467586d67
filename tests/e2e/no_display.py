#!/usr/bin/env python3
"""Without a display to open, the program says which one it tried, on one line of standard
error that starts with its name once, and exits with code 1 without waiting."""

import os
import unittest

import xsession


def unused_display():
    """A display number no X server on this machine holds, from :999 down."""
    for number in range(999, 900, -1):
        if not any(os.path.exists(p) for p in (f"/tmp/.X11-unix/X{number}",
                                                 f"/tmp/.X{number}-lock")):
            return f":{number}"
    raise AssertionError("no unused display number")


class NoDisplay(unittest.TestCase):
    def test_display_that_cannot_be_opened(self):
        display = unused_display()
        # (DISPLAY or None for unset, text the message must contain)
        cases = [(display, f'"{display}"'), (None, "DISPLAY"), ("garbage", "garbage")]
        for value, named in cases:
            with self.subTest(DISPLAY=value):
                env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
                if value is not None:
                    env["DISPLAY"] = value
                with xsession.Started(env=env) as program:
                    self.assertEqual(program.process.wait(timeout=10), 1)
                    out, err = program.texts()
                self.assertEqual(out, "")
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(lines[0].startswith("korvenel: "), lines[0])
                self.assertFalse(lines[0].startswith("korvenel: korvenel:"), lines[0])
                # A Windows program knows no X display: under Wine it is only told that
                # its window cannot be made.
                if not xsession.under_wine():
                    self.assertIn(named, lines[0])


if __name__ == "__main__":
    xsession.main()
