#!/usr/bin/env python3
"""Started with standard input, output or error closed, as some launchers start programs, the
program puts /dev/null in their place before it connects to the X server: its window appears,
races and closes as ever. Otherwise the X connection would take descriptor 2, and the first
line written to standard error (here a warning of fontconfig's about its configuration) would
go into the X protocol stream."""

import os
import tempfile
import time
import unittest

import xsession
from xsession import Korvenel, close_by_request, set_text_density
from race import run_once, wait_first_data

EXIT_SECONDS = 1.0

# The descriptors closed when the program starts, one case a row.
CASES = [(0,), (1,), (2,), (0, 1, 2)]


def warning_configuration(directory):
    """The system's font configuration plus an element fontconfig does not know, which makes
    it write a warning to standard error when the program loads its fonts."""
    path = os.path.join(directory, "fonts.conf")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig>\n'
                '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>\n'
                f"<cachedir>{os.path.join(directory, 'cache')}</cachedir>\n"
                "<korvenel-unknown-element/>\n</fontconfig>\n")
    return path


def closing(descriptors):
    """A function for the child that closes the descriptors just before the program starts."""
    def close():
        for fd in descriptors:
            os.close(fd)

    return close


class ClosedStreams(unittest.TestCase):
    def test_started_with_streams_closed(self):
        set_text_density(96)
        for closed in CASES:
            with self.subTest(closed=closed), tempfile.TemporaryDirectory() as work:
                env = {"FONTCONFIG_FILE": warning_configuration(work)}
                with Korvenel(env=env, preexec_fn=closing(closed)) as program:
                    streams = [os.readlink(f"/proc/{program.process.pid}/fd/{fd}")
                               for fd in range(3)]
                    for fd in closed:
                        self.assertEqual(streams[fd], "/dev/null", f"descriptor {fd}")
                    first = wait_first_data(program, program.layout)
                    self.assertEqual(run_once(program, program.layout, first), sorted(first))
                    began = time.monotonic()
                    close_by_request(program)
                    self.assertEqual(program.wait_exit(began, EXIT_SECONDS), 0)
                    if 2 not in closed:
                        # fontconfig's warning, and nothing else.
                        err = program.texts()[1]
                        self.assertEqual(len(err.splitlines()), 1, err)
                        self.assertIn("korvenel-unknown-element", err)


if __name__ == "__main__":
    xsession.main()
