#!/usr/bin/env python3
"""Where the system gives no usable font (a font configuration that lists none, no file
descriptors left to open one), the window's captions and the button's label stay readable,
drawn in the program's built-in face, and the program says once on standard error which font
it lacked. They used to be blank, silently."""

import os
import resource
import tempfile
import time
import unittest

import xsession
from xsession import Korvenel, close_by_request, screenshot_when, set_text_density
from window_view import button_caption_offset, button_outline, dark_pixels

EXIT_SECONDS = 2.0
MISSING = 'korvenel: no font for "MS Sans Serif": '


def empty_configuration(directory):
    """A font configuration without a single font folder."""
    path = os.path.join(directory, "fonts.conf")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig>\n'
                f"<cachedir>{os.path.join(directory, 'cache')}</cachedir>\n</fontconfig>\n")
    return path


def few_descriptors():
    """Six descriptors: the standard streams, the X connection and the wake-up pipe take them
    all, and no font file can be opened (nor fontconfig's own configuration)."""
    resource.setrlimit(resource.RLIMIT_NOFILE, (6, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))


# (name, environment, function run in the child, whether the program's line is the only one:
# without descriptors fontconfig also says it cannot read its configuration)
def cases(work):
    return [("empty configuration", {"FONTCONFIG_FILE": empty_configuration(work)}, None, True),
            ("six descriptors", {}, few_descriptors, False)]


# The build's sanitizer, which CTest passes on: UndefinedBehaviorSanitizer opens a pipe of its
# own to check the type of an object, and reports a fault when it cannot.
SANITIZER = os.environ.get("KORVENEL_SANITIZE", "")


class NoFont(unittest.TestCase):
    @xsession.not_under_wine("Windows draws with GDI's fonts")
    def test_captions_stay_readable(self):
        set_text_density(96)
        with tempfile.TemporaryDirectory() as work:
            for name, env, preexec, alone in cases(work):
                with self.subTest(name):
                    if preexec is few_descriptors and SANITIZER == "address":
                        self.skipTest("UndefinedBehaviorSanitizer needs descriptors of its own")
                    self.check_program(env, preexec, alone)

    def check_program(self, env, preexec, alone):
        """Starts the program in a setup without fonts and reads its window and its output."""
        with Korvenel(env=env, preexec_fn=preexec) as program:
            picture = screenshot_when(program, "the button marked as the default",
                                      lambda p: button_outline(p, program.layout) == "marked")
            self.check_captions(picture, program.layout)
            self.check_button_label(picture, program.layout)
            began = time.monotonic()
            close_by_request(program)
            self.assertEqual(program.wait_exit(began, EXIT_SECONDS), 0)
            out, err = program.texts()
            self.assertEqual(out, "")
            ours = [line for line in err.splitlines() if line.startswith("korvenel:")]
            self.assertEqual(len(ours), 1, err)
            self.assertTrue(ours[0].startswith(MISSING), err)
            self.assertTrue(ours[0].endswith("text is drawn in the built-in face"), err)
            if alone:
                self.assertEqual(err.splitlines(), ours)

    def check_captions(self, picture, layout):
        """Each caption shows dark text from its corner, longer for a longer caption."""
        widths = []
        for i in range(3):
            x, _, _, _ = layout.label_zone(i)
            dots = dark_pixels(picture, layout.label_zone(i), 0x80)
            self.assertGreater(len(dots), 40, f"caption {i} shows no text")
            self.assertLessEqual(min(d[0] for d in dots) - x, 1, f"caption {i} not at its left")
            widths.append(max(d[0] for d in dots) - x)
        bubble, selection, quick = widths
        self.assertGreater(selection, bubble)
        self.assertGreater(bubble, quick)

    def check_button_label(self, picture, layout):
        """Black, within the button's face, and centred on it."""
        offset = button_caption_offset(picture, layout)
        self.assertIsNotNone(offset, "the button shows no black caption")
        self.assertLessEqual(max(abs(offset[0]), abs(offset[1])), 2, offset)


if __name__ == "__main__":
    xsession.main()
