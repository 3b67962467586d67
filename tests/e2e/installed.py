#!/usr/bin/env python3
"""installed.py PREFIX/bin/korvenel: the program as a package or `cmake --install` laid it out
under PREFIX, run from there. Its window matches its menu entry (the window class that
StartupWMClass names, the icon that Icon names, 32 by 32 pixel for pixel), and it races to
sorted panels and ends cleanly when closed."""

import configparser
import glob
import os
import subprocess
import time
import unittest

import xsession
from xsession import Korvenel, close_by_request, icon_records, property_strings
from race import run_once, wait_first_data


def prefix():
    return os.path.dirname(os.path.dirname(xsession.BINARY))


def menu_entry():
    """The one menu entry installed, as (application id, its [Desktop Entry] keys)."""
    paths = glob.glob(os.path.join(prefix(), "share", "applications", "*.desktop"))
    if len(paths) != 1:
        raise AssertionError(f"expected one menu entry, found {paths}")
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(paths[0])
    return os.path.basename(paths[0])[: -len(".desktop")], parser["Desktop Entry"]


def png_argb(path):
    """A PNG's pixels as 0xAARRGGBB numbers, as _NET_WM_ICON holds them."""
    data = subprocess.run(["convert", f"png:{path}", "-depth", "8", "rgba:-"],
                          capture_output=True, check=True).stdout
    return [data[i + 3] << 24 | data[i] << 16 | data[i + 1] << 8 | data[i + 2]
            for i in range(0, len(data), 4)]



class Installed(unittest.TestCase):
    def test_window_matches_menu_entry(self):
        app_id, entry = menu_entry()
        self.assertEqual(entry["Icon"], app_id)
        # The entry names this program, alone or with the directory it is installed in.
        for key in ("Exec", "TryExec"):
            self.assertEqual(os.path.basename(entry[key].split()[0]),
                             os.path.basename(xsession.BINARY), key)
        icon = os.path.join(prefix(), "share", "icons", "hicolor", "32x32", "apps",
                            f"{app_id}.png")
        with Korvenel() as program:
            wm_class = property_strings(program.window, "WM_CLASS")
            self.assertEqual(wm_class[1], entry["StartupWMClass"])
            records = icon_records(program.window)
            self.assertIn((32, 32), records)
            self.assertEqual(records[(32, 32)], png_argb(icon),
                             "_NET_WM_ICON is not the installed 32 by 32 icon")

    def test_races_and_closes(self):
        xsession.set_text_density(96)
        with Korvenel() as program:
            layout = program.layout
            run_once(program, layout, wait_first_data(program, layout))
            close_by_request(program)
            self.assertEqual(program.wait_exit(time.monotonic(), 5), 0)
            self.assertEqual(program.output(), "")


if __name__ == "__main__":
    xsession.main()
