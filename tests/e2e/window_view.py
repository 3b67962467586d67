"""Reads the Korvenel window's picture: its panels' bars, frames, captions and button.

Positions are client-area pixels, those of a window_layout.Layout: the window's layout fitted
to its client area.
"""

import os
import re
from dataclasses import dataclass

import xsession

GRAPHICS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform",
                        "graphics")


def read_colours(header=os.path.join(GRAPHICS, "Colors.h"),
                 table=os.path.join(GRAPHICS, "Colors.cpp")):
    """The program's own colour definitions, as 0xRRGGBB by name: the plain colours of the
    header (clRed = 0xFF0000) and the default system colours of the table it starts with
    (FTable[SysBtnFace] = 0xF0F0F0)."""
    colours = {}
    for path, pattern in ((header, r"constexpr TColor (cl\w+) = (0x[0-9A-Fa-f]+);"),
                          (table, r"FTable\[(Sys\w+)\] = (0x[0-9A-Fa-f]+);")):
        with open(path, encoding="utf-8") as text:
            colours.update((name, int(value, 16))
                           for name, value in re.findall(pattern, text.read()))
    return colours


COLOURS = read_colours()

# Colours as 0xRRGGBB.
RED = COLOURS["clRed"]
BLACK = COLOURS["clBlack"]


@dataclass(frozen=True)
class Scheme:
    """The system colours the window is drawn in."""

    face: int
    shadow: int
    highlight: int
    dark_shadow: int


# The X11 display's scheme (and the web page's), the program's default system colours; and the
# one a Windows program gets from Wine's default settings, which are Wine's own.
X11_SCHEME = Scheme(face=COLOURS["SysBtnFace"], shadow=COLOURS["SysBtnShadow"],
                    highlight=COLOURS["SysBtnHighlight"], dark_shadow=COLOURS["Sys3DDkShadow"])
WINE_SCHEME = Scheme(face=0xF5F5F5, shadow=0xA6A6A6, highlight=0xFFFFFF, dark_shadow=0x6A6A6A)


def scheme():
    return WINE_SCHEME if xsession.under_wine() else X11_SCHEME


BAR_COUNT = 115
VALUE_LIMIT = 170


def darkness(colour):
    """The brightest channel: low for text, high for the light colours of the scheme."""
    return max(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF)


# ---------------------------------------------------------------------------------------------
# Panels
# ---------------------------------------------------------------------------------------------


def bar_lengths(picture, layout, panel):
    """The length of the red run from the left edge on each bar row of a panel."""
    left, top, width, _ = layout.panels[panel]
    lengths = []
    for i in range(BAR_COUNT):
        y = top + 2 * i + 1
        x = 0
        while x < width and picture.pixel(left + x, y) == RED:
            x += 1
        lengths.append(x)
    return lengths


def read_panels(picture, layout):
    return [bar_lengths(picture, layout, p) for p in range(3)]


def rgb(colour):
    return bytes((colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF))


def expected_row(y, lengths, width, height):
    """A panel row as a full paint leaves it: the lowered frame (left column and top row in
    the shadow colour, right column and bottom row in the highlight colour), the background
    inside, and on a bar row the bar in red from the left edge over the frame (no bar when
    lengths is None), in a panel of width by height."""
    c = scheme()
    if y == 0:
        row = [c.shadow] * (width - 1) + [c.highlight]
    elif y == height - 1:
        row = [c.shadow] + [c.highlight] * (width - 1)
    else:
        row = [c.shadow] + [c.face] * (width - 2) + [c.highlight]
    if lengths is not None and y % 2 == 1 and (y - 1) // 2 < BAR_COUNT:
        length = lengths[(y - 1) // 2]
        row[:length] = [RED] * length
    return b"".join(rgb(c) for c in row)


def panel_faults(picture, layout, panel, lengths, full_paint):
    """Pixels of a panel that do not fit its bar lengths, as readable lines (at most 5).

    A bar drawn over the frame's left column and erased again leaves the background colour
    there until the window is painted in full; full_paint says the panel was last painted
    in full, so that the frame must be whole."""
    left, top, width, height = layout.panels[panel]
    faults = []
    face = rgb(scheme().face)
    for y in range(height):
        want = expected_row(y, lengths, width, height)
        got = picture.region(left, top + y, width, 1)
        if got == want:
            continue
        for x in range(width):
            w, g = want[3 * x : 3 * x + 3], got[3 * x : 3 * x + 3]
            erased_frame = not full_paint and x == 0 and y % 2 == 1 and g == face
            if w != g and not erased_frame:
                faults.append(f"panel {panel} ({x}, {y}) is {g.hex()}, expected {w.hex()}")
                if len(faults) == 5:
                    return faults
    return faults


def frames_whole(picture, layout):
    """Whether every panel row that carries no bar shows the frame and background exactly.

    Sort workers draw on bar rows only, so these rows stay as the last paint left them
    even while a run changes the bars."""
    for left, top, width, height in layout.panels:
        for y in range(height):
            if y % 2 == 1 and (y - 1) // 2 < BAR_COUNT:
                continue
            if picture.region(left, top + y, width, 1) != expected_row(y, None, width, height):
                return False
    return True


def values_in_range(lengths):
    return all(0 <= v < VALUE_LIMIT for v in lengths)


def consistent_panels(picture, layout, full_paint=False):
    """The three panels' bar lengths when the panels hold nothing but bars and frames."""
    panels = read_panels(picture, layout)
    for p, lengths in enumerate(panels):
        if not values_in_range(lengths) or panel_faults(picture, layout, p, lengths, full_paint):
            return None
    return panels


def sorted_state(picture, layout, full_paint=False):
    """The one sorted array that all three panels show, or None."""
    panels = consistent_panels(picture, layout, full_paint)
    if panels is None or not all(p == panels[0] for p in panels):
        return None
    if panels[0] != sorted(panels[0]):
        return None
    return panels[0]


# ---------------------------------------------------------------------------------------------
# Captions and background
# ---------------------------------------------------------------------------------------------


def dark_pixels(picture, rect, limit):
    x0, y0, w, h = rect
    return [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)
            if darkness(picture.pixel(x, y)) < limit]


def caption_right_edge(picture, layout, index):
    """The rightmost column of a caption's text, or None when it shows no text."""
    dots = dark_pixels(picture, layout.label_zone(index), 0x80)
    return max(x for x, _ in dots) if dots else None


def background_faults(picture, layout):
    """Pixels outside every control that are not the background colour (at most 5)."""
    rects = list(layout.panels) + [layout.label_zone(i) for i in range(3)] + [layout.button]
    # The controls' rectangles are painted over with the background colour, so that what
    # remains to differ lies outside them.
    data = bytearray(picture.data)
    face = rgb(scheme().face)
    for rx, ry, rw, rh in rects:
        for y in range(ry, ry + rh):
            i = 3 * (y * picture.width + rx)
            data[i : i + 3 * rw] = face * rw
    faults = []
    for i in range(0, len(data), 3):
        if data[i : i + 3] != face:
            x, y = (i // 3) % picture.width, (i // 3) // picture.width
            faults.append(f"background ({x}, {y}) is {data[i:i + 3].hex()}")
            if len(faults) == 5:
                break
    return faults


# ---------------------------------------------------------------------------------------------
# The button
# ---------------------------------------------------------------------------------------------


def button_outline(picture, layout):
    """The button's edge: "marked" (the black frame of the default button), "raised" (light
    top and left, dark bottom and right) or None (neither)."""
    x, y, w, h = layout.button
    left = {picture.pixel(x, y + i) for i in range(h - 1)}
    top = {picture.pixel(x + i, y) for i in range(w - 1)}
    right = {picture.pixel(x + w - 1, y + i) for i in range(h)}
    bottom = {picture.pixel(x + i, y + h - 1) for i in range(w)}
    if left | top | right | bottom == {BLACK}:
        return "marked"
    c = scheme()
    if left | top == {c.highlight} and right | bottom == {c.dark_shadow}:
        return "raised"
    return None


def caption_box(picture, layout, limit):
    """Bounding box (x0, y0, x1, y1) of the button caption's pixels darker than limit."""
    x, y, w, h = layout.button
    dots = dark_pixels(picture, (x + 6, y + 6, w - 12, h - 12), limit)
    if not dots:
        return None
    xs, ys = [d[0] for d in dots], [d[1] for d in dots]
    return min(xs), min(ys), max(xs), max(ys)


def button_caption_offset(picture, layout):
    """How far the black caption's centre lies from the button's centre, as (dx, dy), or None
    when the button shows no black caption."""
    box = caption_box(picture, layout, 0x40)
    if box is None:
        return None
    x, y, w, h = layout.button
    x0, y0, x1, y1 = box
    return (x0 + x1 + 1) / 2 - (x + w / 2), (y0 + y1 + 1) / 2 - (y + h / 2)


def button_state(picture, layout):
    """The caption's look: "enabled" (black), "disabled" (grey only) or None (no caption)."""
    if caption_box(picture, layout, 0x40):
        return "enabled"
    if caption_box(picture, layout, 0xB0):
        return "disabled"
    return None


def button_centre(layout):
    return layout.button_centre()


def fresh_data(picture, layout):
    """The one data set all three panels show after a full paint, with Start enabled."""
    panels = consistent_panels(picture, layout, full_paint=True)
    if panels is None or button_state(picture, layout) != "enabled":
        return None
    return panels[0] if panels[1] == panels[0] and panels[2] == panels[0] else None
