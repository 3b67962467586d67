#!/usr/bin/env python3
"""What the window shows once it is up: three equal panels of bars in their frames, the
captions, the background and the Start button, at both text densities."""

import unittest

import xsession
from window_layout import TEXT_HEIGHT_AT, at_density
from xsession import Korvenel, require_text_density, screenshot_when
from window_view import (BAR_COUNT, background_faults, bar_lengths, button_outline,
                         button_caption_offset, caption_right_edge, dark_pixels, panel_faults)


class WindowPicture(unittest.TestCase):
    def test_first_picture_at_each_density(self):
        for dpi in TEXT_HEIGHT_AT:
            with self.subTest(dpi=dpi):
                require_text_density(self, dpi)
                with Korvenel() as program:
                    # The window has the size of the layout fitted to the font's text height
                    # at this density; the pixels are then read where that layout has them.
                    layout = at_density(dpi)
                    self.assertEqual(program.layout, layout)
                    # The window manager gives the new window the focus, which makes the
                    # button the marked default one; that may come after the first paint.
                    picture = screenshot_when(
                        program, "the button marked as the default",
                        lambda p: button_outline(p, layout) == "marked")
                    self.check_panels(picture, layout)
                    self.check_captions(picture, layout)
                    self.check_button_caption(picture, layout)
                    self.assertEqual(background_faults(picture, layout), [])

    def check_panels(self, picture, layout):
        panels = [bar_lengths(picture, layout, p) for p in range(3)]
        for p, lengths in enumerate(panels):
            self.assertTrue(all(0 <= v <= 169 for v in lengths), lengths)
            self.assertEqual(panel_faults(picture, layout, p, lengths, full_paint=True), [])
        self.assertEqual(panels[1], panels[0])
        self.assertEqual(panels[2], panels[0])
        # Fresh random data: unsorted and varied, never one length repeated.
        self.assertNotEqual(panels[0], sorted(panels[0]))
        self.assertGreater(len(set(panels[0])), BAR_COUNT // 4)

    def check_captions(self, picture, layout):
        """Each caption starts at its corner; their lengths follow their texts, so a caption
        on the wrong panel or missing shows."""
        edges = []
        for i in range(3):
            x, _, _, _ = layout.label_zone(i)
            dots = dark_pixels(picture, layout.label_zone(i), 0x80)
            self.assertTrue(dots, f"caption {i} shows no text")
            self.assertLessEqual(min(d[0] for d in dots) - x, 1, f"caption {i} not at its left")
            edges.append(caption_right_edge(picture, layout, i) - x)
        bubble, selection, quick = edges
        self.assertGreater(selection, bubble)
        self.assertGreater(bubble, quick)

    def check_button_caption(self, picture, layout):
        """The caption is black and centred on the button."""
        offset = button_caption_offset(picture, layout)
        self.assertIsNotNone(offset, "the button shows no black caption")
        self.assertLessEqual(max(abs(offset[0]), abs(offset[1])), 2, offset)


if __name__ == "__main__":
    xsession.main()
