#!/usr/bin/env python3
"""race_screenshots.py URL DIRECTORY: opens the page at URL in headless Chromium, checks that its
window has the size of the layout at 96 pixels per inch, races once and saves the window before
and after the race as DIRECTORY/web-before.png and DIRECTORY/web-after.png. scripts/run-web
uses it where there is no display."""

import os
import sys

from page import CANVAS, LAYOUT, KorvenelPage


def main():
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} URL DIRECTORY")
    url, directory = sys.argv[1:]
    page = KorvenelPage(url)
    try:
        data = page.wait_first_data()
        picture = page.picture()
        print(f"window {picture.width} by {picture.height}")
        if (picture.width, picture.height) != LAYOUT.client:
            sys.exit(f"the window is {picture.width} by {picture.height}, not "
                     f"{LAYOUT.client[0]} by {LAYOUT.client[1]}")
        page.browser.save_screenshot(os.path.join(directory, "web-before.png"), CANVAS)
        page.run_once(data)
        page.browser.save_screenshot(os.path.join(directory, "web-after.png"), CANVAS)
        page.browser.pump(0.1)
        problems = page.browser.exceptions + page.browser.console_errors
        if problems:
            sys.exit("the page reported: " + "; ".join(problems))
    finally:
        page.close()


if __name__ == "__main__":
    main()
