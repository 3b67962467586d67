#!/usr/bin/env python3
"""The window's names, hints and geometry as the X server and the window manager see them.

Runs on any screen size: the expected position is worked out from the work area (the root
window's size under openbox), so a screen smaller than the window checks that the position is
kept on the screen.
"""

import os
import tempfile
import unittest

import xsession
from xsession import (Korvenel, client_size, icon_records, normal_hints, property_atoms,
                      property_numbers, property_strings, require_text_density, screen_size,
                      work_area)
from window_layout import at_density

# _MOTIF_WM_HINTS fields and bits.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_MOVE, MWM_FUNC_CLOSE = 4, 32
MWM_DECOR_BORDER, MWM_DECOR_TITLE, MWM_DECOR_MENU = 2, 8, 16

# (text density, file name the program is started under, WM_CLASS it must give)
CASES = [
    (96, "korvenel", "korvenel"),
    (120, "KorVenel.Bin", "Korvenel"),
    (96, "kORVENEL", "korvenel"),
    (96, "KORVENEL.release.x", "Korvenel.release"),
]


# (argv[0] the program is started with, the application's title it must give, which is both
# parts of WM_CLASS and the whole of _NET_WM_ICON_NAME): a name of no file gives the program's
# own, which the menu entry's StartupWMClass expects; malformed UTF-8 becomes U+FFFD.
ARGV0_CASES = [
    ("", "korvenel"),
    ("/", "korvenel"),
    ("/usr/local/bin/", "korvenel"),
    (b"/tmp/K\xffRVENEL", "K\ufffdrvenel"),
]


def started_as(name, directory):
    """A link to the binary under another file name, which the program sees as its name."""
    path = os.path.join(directory, name)
    os.symlink(xsession.BINARY, path)
    return path


class WindowProperties(unittest.TestCase):
    def test_each_density_and_name(self):
        for dpi, name, wm_class in CASES:
            with self.subTest(dpi=dpi, name=name), tempfile.TemporaryDirectory() as work:
                require_text_density(self, dpi)
                if xsession.under_wine():
                    # Wine names the class after the program file, in lower case, extension
                    # and all; the application's title does not reach X.
                    wm_class = name.lower()
                with Korvenel(started_as(name, work)) as program:
                    self.check_names(program.window, wm_class)
                    self.check_fixed_size(program.window, at_density(dpi).client)
                    self.check_decoration_hints(program.window)
                    self.check_icon(program.window)
                    self.check_allowed_actions(program.window)
                    self.check_centred(program)

    @xsession.not_under_wine("Wine names the class after the program file")
    def test_argv0_that_names_no_file_or_no_text(self):
        require_text_density(self, 96)
        for argv0, title in ARGV0_CASES:
            with self.subTest(argv0=argv0), Korvenel(argv0=argv0) as program:
                self.assertEqual(property_strings(program.window, "_NET_WM_ICON_NAME"), [title])
                if title.isascii():
                    self.assertEqual(property_strings(program.window, "WM_CLASS"), [title, title])

    def check_names(self, window, wm_class):
        self.assertEqual(property_strings(window, "WM_NAME"), ["Korvenel"])
        self.assertEqual(property_strings(window, "_NET_WM_NAME"), ["Korvenel"])
        self.assertEqual(property_strings(window, "WM_CLASS"), [wm_class, wm_class])

    def check_fixed_size(self, window, client):
        self.assertEqual(client_size(window), client)
        self.assertEqual(normal_hints(window), {"minimum": client, "maximum": client})

    def check_decoration_hints(self, window):
        flags, functions, decorations = property_numbers(window, "_MOTIF_WM_HINTS")[:3]
        self.assertEqual(flags & (MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS),
                         MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS)
        self.assertEqual(functions, MWM_FUNC_MOVE | MWM_FUNC_CLOSE)
        self.assertEqual(decorations, MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU)

    def check_icon(self, window):
        """_NET_WM_ICON holds one or more width, height, pixels records; one is 32 by 32."""
        sizes = icon_records(window)
        self.assertIn((32, 32), sizes)
        pixels = sizes[(32, 32)]
        self.assertEqual(len(pixels), 32 * 32)
        self.assertGreater(len(set(pixels)), 1, "the icon is one flat colour")
        self.assertTrue(any(p >> 24 == 0xFF for p in pixels), "the icon is all transparent")

    def check_allowed_actions(self, window):
        """openbox derives these from the hints: no resizing or maximising, Move and Close.

        openbox also offers minimising, shading and full screen whatever the hints say, so
        those are not checked."""
        actions = property_atoms(window, "_NET_WM_ALLOWED_ACTIONS")
        for allowed in ("_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_CLOSE"):
            self.assertIn(allowed, actions)
        for refused in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                        "_NET_WM_ACTION_MAXIMIZE_VERT"):
            self.assertNotIn(refused, actions)

    def check_centred(self, program):
        """The frame, not only the client area, is centred in the work area (the screen here,
        one monitor and no panel); never off its top or left."""
        area_x, area_y, area_w, area_h = work_area() or (0, 0) + screen_size()
        left, top, width, height = program.frame_rect()
        self.assertEqual((left, top), (area_x + max(0, (area_w - width) // 2),
                                       area_y + max(0, (area_h - height) // 2)))


if __name__ == "__main__":
    xsession.main()
