"""Where the Korvenel window's controls are: the window fitted to each density, as the
hand-worked rows of tests/data/fitted_layouts.ini give it (the C++ tests read the same file,
through tests/support/FittedLayout.h).

The rows are worked out by hand from the window's rules, not by the program's code nor by a
second copy of it here: a program that fits a control wrongly, or paints it off its place,
shows pixels where its row has none. A running window's row is the one with its client area
(of_client); a window of a size that no row has fails there, whether the program fitted it
wrongly or the tests show it at a density whose row the file lacks (then add the row).
"""

import configparser
import os
from dataclasses import dataclass

LAYOUTS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data",
                            "fitted_layouts.ini")


@dataclass(frozen=True)
class Layout:
    density: int  # pixels per inch
    text_height: int  # what the font measured, which the layout was fitted to
    font_height: int
    client: tuple  # width, height
    panels: tuple  # (left, top, width, height) of each panel, bubble, selection, quick
    labels: tuple  # top-left corner of each panel's caption
    button: tuple  # left, top, width, height

    @property
    def label_height(self):
        return self.text_height

    def label_zone(self, index):
        """Where caption index may draw: from its corner to its panel's width."""
        x, y = self.labels[index]
        return x, y, self.panels[index][2], self.label_height

    def button_centre(self):
        x, y, w, h = self.button
        return x + w // 2, y + h // 2


def read_layouts(path=LAYOUTS_FILE):
    """The file's rows, in its order: the design first."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as text:
        parser.read_file(text)

    def groups(section, key, size, count):
        parts = [tuple(int(n) for n in part.split()) for part in section[key].split(",")]
        if len(parts) != count or any(len(p) != size for p in parts):
            raise ValueError(f"{path} [{section.name}]: {key} is not {count} of {size} numbers")
        return tuple(parts)

    layouts = []
    for name in parser.sections():
        section = parser[name]
        layouts.append(Layout(
            density=int(name),
            text_height=int(section["TextHeight"]),
            font_height=int(section["FontHeight"]),
            client=groups(section, "Client", 2, 1)[0],
            panels=groups(section, "Panels", 4, 3),
            labels=groups(section, "Labels", 2, 3),
            button=groups(section, "Button", 4, 1)[0]))
    return tuple(layouts)


LAYOUTS = read_layouts()
DESIGN = LAYOUTS[0]

# The text height the window's font has at the densities the desktop tests start the program
# at: the design's own, and the common 96, with the X11 display's fonts and Wine's alike.
TEXT_HEIGHT_AT = {dpi: next(l.text_height for l in LAYOUTS if l.density == dpi)
                  for dpi in (DESIGN.density, 96)}


def at_density(dpi):
    """The layout the window should have at a text density."""
    for layout in LAYOUTS:
        if layout.density == dpi:
            return layout
    raise AssertionError(f"no row for {dpi} pixels per inch in {LAYOUTS_FILE}")


def of_client(client):
    """The row whose client area is client (width, height); raises when no row has it."""
    for layout in LAYOUTS:
        if layout.client == tuple(client):
            return layout
    sizes = ", ".join(f"{l.client[0]} by {l.client[1]} at {l.density}" for l in LAYOUTS)
    raise AssertionError(f"a client area of {client[0]} by {client[1]} is none of the window's "
                         f"rows in {LAYOUTS_FILE} ({sizes})")
