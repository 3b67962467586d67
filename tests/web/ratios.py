#!/usr/bin/env python3
"""ratios.py FOLDER: at every device pixel ratio a screen commonly has (100% to 200% scaling),
the page shows the window one canvas pixel on one device pixel: the screen where the canvas is
shown is the canvas itself, pixel for pixel, and holds the window's layout fitted to that
density (three identical panels of bars, frames and background exact, nothing red between or
past the bars)."""

import page
from page import CANVAS, PageTest, window_layout, window_view
from xsession import Picture

RATIOS = (1, 1.25, 1.5, 1.75, 2)

# The canvas's origin in device pixels, and its size in them as the browser lays it out.
DEVICE_BOX = f"""new Promise(done => {{
  const canvas = document.querySelector('{CANVAS}'), box = canvas.getBoundingClientRect();
  const observer = new ResizeObserver(entries => {{
    observer.disconnect();
    const size = entries[0].devicePixelContentBoxSize[0];
    done({{origin: [box.left * devicePixelRatio, box.top * devicePixelRatio],
           size: [size.inlineSize, size.blockSize]}});
  }});
  observer.observe(canvas, {{box: 'device-pixel-content-box'}});
}})"""


class RatioTest(PageTest):
    def test_one_canvas_pixel_on_one_device_pixel(self):
        for ratio in RATIOS:
            with self.subTest(ratio=ratio):
                self.check_exact_at(ratio)

    def check_exact_at(self, ratio):
        p = self.open_page(device_scale=ratio)

        def shown(picture):
            return window_view.fresh_data(picture, window_layout.of_client(
                (picture.width, picture.height)))

        canvas, data = p.picture_when("the first data set", shown)
        # The browser's own ratio, which an engine may round (Firefox keeps a whole number of
        # its units to a device pixel); the canvas is the layout fitted to it.
        self.assertAlmostEqual(p.browser.evaluate("devicePixelRatio"), ratio, delta=0.02)
        layout = window_layout.of_client((canvas.width, canvas.height))

        # The canvas lies on whole device pixels, its size in them the canvas's own: the
        # browser then has no fraction of a pixel to resample or to snap.
        box = p.browser.evaluate(DEVICE_BOX, await_promise=True)
        self.assertEqual(box["size"], [canvas.width, canvas.height])
        for edge in box["origin"]:
            self.assertLess(abs(edge - round(edge)), 1 / 32,
                            f"the canvas starts at {box['origin']} device pixels")
        x, y = (round(edge) for edge in box["origin"])
        shot = p.browser.screenshot()
        screen = Picture(canvas.width, canvas.height,
                         shot.region(x, y, canvas.width, canvas.height))
        if screen.data != canvas.data:
            differ = sum(1 for i in range(0, len(canvas.data), 3)
                         if screen.data[i : i + 3] != canvas.data[i : i + 3])
            self.fail(f"the screen at ({x}, {y}) differs from the canvas in {differ} pixels")
        self.assertIsNotNone(window_view.consistent_panels(screen, layout, full_paint=True),
                             "the panels show something besides bars and frames")
        self.assertEqual(window_view.read_panels(screen, layout), [data] * 3)
        self.assertEqual(window_view.background_faults(screen, layout), [])


if __name__ == "__main__":
    page.main()
