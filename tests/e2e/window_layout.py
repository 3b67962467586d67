"""Where the Korvenel window's controls are: the layout the program is built from
(window/ThSort.layout), fitted to the window's client area.

The program makes its window from that file, at the density it was designed for, and fits it
to the text height its font measures on the screen: every edge of every control, and the
client area, times the measured height over the design's, rounded to the nearest pixel with
halves away from zero; each caption then takes its text's size. This module reads the same
file and does the same arithmetic, so that a client area of a given size has one layout.

The arithmetic is done here on its own, not taken from the program: a program that fits a
control wrongly, or paints it off its place, shows pixels where this layout has none. What
the window's size cannot tell is which text height the font should have had at a density;
TEXT_HEIGHT_AT says it for the densities the tests start the program at.
"""

import os
from dataclasses import dataclass

LAYOUT_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "window",
                           "ThSort.layout")


def read_objects(path=LAYOUT_FILE):
    """The layout's objects as {name: (class, {property: text})}, in the order listed."""
    objects, current = {}, None
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                name, _, kind = line[1:-1].partition(":")
                current = {}
                objects[name.strip()] = (kind.strip(), current)
                continue
            key, sep, value = line.partition("=")
            if not sep or current is None:
                raise ValueError(f"{path}: cannot read {line!r}")
            current[key.strip()] = value.strip()
    return objects


def scale(value, num, den):
    """value * num / den to the nearest integer, halves away from zero."""
    magnitude = (2 * abs(value * num) + den) // (2 * den)
    return -magnitude if value * num < 0 else magnitude


def scale_rect(rect, num, den):
    """A rectangle (left, top, width, height) with each edge scaled on its own."""
    left, top, width, height = rect
    x0, y0 = scale(left, num, den), scale(top, num, den)
    return x0, y0, scale(left + width, num, den) - x0, scale(top + height, num, den) - y0


@dataclass(frozen=True)
class Layout:
    text_height: int  # what the font measured, which the layout was fitted to
    client: tuple  # width, height
    panels: tuple  # (left, top, width, height) of each panel, bubble, selection, quick
    labels: tuple  # top-left corner of each panel's caption
    label_height: int
    button: tuple  # left, top, width, height

    def label_zone(self, index):
        """Where caption index may draw: from its corner to its panel's width."""
        x, y = self.labels[index]
        return x, y, self.panels[index][2], self.label_height

    def button_centre(self):
        x, y, w, h = self.button
        return x + w // 2, y + h // 2


class Design:
    """The layout as the file gives it: the form, its panels (the paint boxes the bars are
    drawn in), their captions (the labels, left to right) and the button."""

    def __init__(self, objects):
        form = next(props for kind, props in objects.values() if kind == "TThreadSortForm")
        self.text_height = int(form["TextHeight"])
        self.density = int(form["PixelsPerInch"])
        self.client = (int(form["ClientWidth"]), int(form["ClientHeight"]))

        def bounds(props):
            return tuple(int(props[k]) for k in ("Left", "Top", "Width", "Height"))

        def of_class(kind):
            return sorted(bounds(props) for k, props in objects.values() if k == kind)

        self.panels = tuple(of_class("TPaintBox"))
        self.labels = tuple(of_class("TLabel"))
        (self.button,) = of_class("TButton")
        if len(self.panels) != 3 or len(self.labels) != 3:
            raise ValueError(f"{LAYOUT_FILE}: not three panels and three captions")

    def fitted(self, text_height):
        """The layout fitted to a font whose text is text_height pixels high."""
        num, den = text_height, self.text_height
        return Layout(
            text_height=text_height,
            client=tuple(scale(v, num, den) for v in self.client),
            panels=tuple(scale_rect(p, num, den) for p in self.panels),
            labels=tuple(scale_rect(l, num, den)[:2] for l in self.labels),
            label_height=text_height,
            button=scale_rect(self.button, num, den))

    def of_client(self, client):
        """The fitted layout whose client area is client (width, height); raises when no
        text height gives one of that size."""
        width, height = client
        # The width grows by some 43 pixels a pixel of text height: one candidate at most.
        guess = max(1, round(width * self.text_height / self.client[0]))
        for text_height in (guess - 1, guess, guess + 1):
            layout = self.fitted(text_height)
            if text_height > 0 and layout.client == tuple(client):
                return layout
        raise AssertionError(f"a client area of {width} by {height} is no fit of the window's "
                             f"layout ({self.client[0]} by {self.client[1]} at text height "
                             f"{self.text_height})")


DESIGN = Design(read_objects())

# The text height the window's font has at the densities the tests start the program at: at
# the design's own density the design's, and at 96 that of the font fitted to it (its height
# scaled by 96 / 120), 13 pixels, with the X11 display's fonts and Wine's alike.
TEXT_HEIGHT_AT = {DESIGN.density: DESIGN.text_height, 96: 13}


def at_density(dpi):
    """The layout the window should have at a text density."""
    return DESIGN.fitted(TEXT_HEIGHT_AT[dpi])


def of_client(client):
    return DESIGN.of_client(client)
