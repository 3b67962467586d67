#!/usr/bin/env python3
"""hosted.py ZIP: the web package (scripts/package-web) unpacked and put on a plain static
server that sends no headers of its own works: its service worker makes the page cross-origin
isolated, and the program races in it."""

import os
import sys
import tempfile
import zipfile

import page
from page import PageTest


class HostedTest(PageTest):
    plain_server = True

    def test_the_service_worker_isolates_the_page_and_it_races(self):
        p = self.open_page()
        data = p.wait_first_data()
        self.assertIs(p.browser.evaluate("crossOriginIsolated"), True)
        self.assertIs(p.browser.evaluate("navigator.serviceWorker.controller !== null"), True,
                      "no service worker serves the page")
        self.assertEqual(p.run_once(data), sorted(data))


def main():
    if len(sys.argv) < 2 or not zipfile.is_zipfile(sys.argv[1]):
        sys.exit(f"usage: {sys.argv[0]} KORVENEL-WEB-ZIP [--engine NAME] [TEST...]")
    with tempfile.TemporaryDirectory(prefix="korvenel-web-") as unpacked:
        with zipfile.ZipFile(sys.argv[1]) as z:
            z.extractall(unpacked)
        folders = os.listdir(unpacked)
        if len(folders) != 1:
            sys.exit(f"the package holds {folders}, not one folder")
        page.SERVED = os.path.join(unpacked, folders[0])
        page.run_tests(sys.argv[2:])


if __name__ == "__main__":
    main()
