#!/usr/bin/env python3
"""race_screenshots.py [--name-prefix PREFIX] [wine] KORVENEL-PROGRAM DIRECTORY: on the current
X display, starts the program, checks that its client area has the size of the window's layout
at 96 pixels per inch, races once and saves the window with its frame before and after the race
as DIRECTORY/PREFIXbefore.png and DIRECTORY/PREFIXafter.png. scripts/run and scripts/run-windows
use it where there is no screen; "wine" before the program runs a Windows program under Wine,
in the prefix that WINEPREFIX names."""

import os
import sys
import time

import xsession
from xsession import Korvenel, client_size, close_by_request, save_screenshot, set_text_density
from window_layout import at_density
from race import run_once, wait_first_data

USAGE = f"usage: {sys.argv[0]} [--name-prefix PREFIX] [wine] KORVENEL-PROGRAM DIRECTORY"


def save_framed(program, path):
    save_screenshot("root", path, crop=program.frame_rect())


def race(binary, directory, prefix):
    set_text_density(96)
    with Korvenel(os.path.abspath(binary)) as program:
        client = client_size(program.window)
        print(f"client area {client[0]} by {client[1]}")
        expected = at_density(96).client
        if client != expected:
            sys.exit(f"the client area is {client[0]} by {client[1]}, not "
                     f"{expected[0]} by {expected[1]}")
        layout = program.layout
        data = wait_first_data(program, layout)
        save_framed(program, os.path.join(directory, f"{prefix}before.png"))
        run_once(program, layout, data)
        save_framed(program, os.path.join(directory, f"{prefix}after.png"))
        close_by_request(program)
        if program.wait_exit(time.monotonic(), 5) != 0:
            sys.exit("korvenel did not end cleanly")


def main():
    args = sys.argv[1:]
    prefix = ""
    if args[:1] == ["--name-prefix"] and len(args) > 1:
        prefix, args = args[1], args[2:]
    if len(args) == 3 and os.path.basename(args[0]) == "wine":
        xsession.LAUNCHER, args = args[:1], args[1:]
    if len(args) != 2:
        sys.exit(USAGE)
    if not xsession.under_wine():
        race(*args, prefix)
        return
    # The Wine session of the prefix must belong to this X server: one left by an earlier run
    # is ended first, and this one is ended while the server is still there.
    if not os.environ.get("WINEPREFIX"):
        sys.exit(f"{sys.argv[0]}: WINEPREFIX must name the Wine prefix to run in")
    xsession.end_wine_session()
    try:
        race(*args, prefix)
    finally:
        xsession.end_wine_session()


if __name__ == "__main__":
    main()
