"""Covers part of the Korvenel window with another client's window and takes it away again."""

import subprocess

from xsession import screenshot_when, wait_until, window_info
from window_view import consistent_panels

# The covering window's frame: border and title bar, as openbox draws it.
FRAME_LEFT, FRAME_TOP = 1, 21


class Cover:
    """An xmessage window over a screen rectangle, removed on leaving."""

    def __init__(self, x, y, width, height):
        # -geometry places the frame's corner, so the client area sits inside the frame.
        geometry = f"{width}x{height}+{x - FRAME_LEFT}+{y - FRAME_TOP}"
        self.process = subprocess.Popen(["xmessage", "-geometry", geometry, "covering"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_mapped(self):
        def mapped():
            # xmessage sets no _NET_WM_PID; it is the only one of its class here.
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--class", "^Xmessage$"],
                capture_output=True, text=True)
            return found.stdout.split()

        wait_until("the covering window to be mapped", mapped)

    def remove(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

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
    info = window_info("-id", str(program.window))
    left, top = info["Absolute upper-left X"], info["Absolute upper-left Y"]
    with Cover(left + x, top + y, w, h) as cover:
        cover.wait_mapped()
    return screenshot_when(program, "the uncovered window to be repainted", repainted)
