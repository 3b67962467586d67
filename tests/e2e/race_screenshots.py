#!/usr/bin/env python3
"""race_screenshots.py KORVENEL-BINARY DIRECTORY: on the current X display, starts the
program, races once and saves the window with its frame before and after the race as
DIRECTORY/before.png and DIRECTORY/after.png. scripts/run uses it where there is no screen."""

import os
import sys
import time

from xsession import Korvenel, close_by_request, save_screenshot, set_text_density
from window_view import LAYOUTS
from race import run_once, wait_first_data


def save_framed(program, path):
    save_screenshot("root", path, crop=program.frame_rect())


def main():
    binary, directory = sys.argv[1:3]
    layout = LAYOUTS[96]
    set_text_density(96)
    with Korvenel(os.path.abspath(binary)) as program:
        data = wait_first_data(program, layout)
        save_framed(program, os.path.join(directory, "before.png"))
        run_once(program, layout, data)
        save_framed(program, os.path.join(directory, "after.png"))
        close_by_request(program)
        if program.wait_exit(time.monotonic(), 5) != 0:
            sys.exit("korvenel did not end cleanly")


if __name__ == "__main__":
    main()
