"""Covers part of the Korvenel window with another client's window and takes it away again."""

from xsession import connection, screenshot_when, wait_until, window_rect
from window_view import consistent_panels

# The covering window's frame: border and title bar, as openbox draws it.
FRAME_LEFT, FRAME_TOP = 1, 21


class Cover:
    """An application's window over a screen rectangle, framed and focused by the window
    manager as any new window is, destroyed on leaving."""

    def __init__(self, x, y, width, height):
        # The place given is the frame's corner, so the client area sits inside the frame.
        self.window = connection().cover((x - FRAME_LEFT, y - FRAME_TOP, width, height),
                                         managed=True)
        connection().map_window(self.window)

    def wait_mapped(self):
        wait_until("the covering window to be mapped",
                   lambda: connection().viewable(self.window))

    def remove(self):
        if self.window is not None:
            connection().destroy_window(self.window)
            self.window = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


def whole_client(layout):
    w, h = layout.client
    return -10, -10, w + 20, h + 20


def cover_and_uncover(program, layout, area=None, full_paint=True, repainted=None):
    """Maps a window over area (client coordinates; the whole window by default), removes
    it, and returns the first picture that repainted accepts: by default one whose panels
    hold bars and frames only (with whole frames if full_paint).

    The X server fills what it uncovers with the window's background, which takes the
    frames away, so a picture with whole frames is one the program repainted."""
    if repainted is None:
        repainted = lambda p: consistent_panels(p, layout, full_paint) is not None
    x, y, w, h = area or whole_client(layout)
    left, top, _, _ = window_rect(program.window)
    with Cover(left + x, top + y, w, h) as cover:
        cover.wait_mapped()
    return screenshot_when(program, "the uncovered window to be repainted", repainted)
