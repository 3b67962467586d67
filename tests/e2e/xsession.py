"""Drives the Korvenel window on a running X server and reads what it shows.

Everything goes through one X client library, python-xlib (Debian's python3-xlib), over one
connection to the display kept for the whole script (connection()): windows found by their
process and name, properties and geometry read, screenshots taken with GetImage, the pointer
moved and keys and buttons pressed through XTEST as a real mouse and keyboard would, RandR's
monitors listed, the text density published and window-manager requests sent. XConnection
opens more connections where a test needs one of its own: to another display (the two ends of
a slow link), to wait for events, or for a thread that listens. Waits are bounded; a wait that
runs out raises AssertionError naming what did not happen.

The program is either a korvenel binary or the Windows korvenel.exe run by Wine, which the
test command names as "wine PATH". Wine then runs in the prefix that WINEPREFIX names.
"""

import functools
import os
import queue
import select
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

try:
    import Xlib.display
except ImportError:
    # Debian installs python3-xlib for its own python3; another one on PATH (pyenv, a virtual
    # environment) finds the pure-Python module where Debian keeps it.
    sys.path.append("/usr/lib/python3/dist-packages")
    import Xlib.display
import Xlib.error
import Xlib.protocol.event
import Xlib.protocol.request
from Xlib import X, XK, Xatom, Xutil

import window_layout

# Generous against a loaded machine; the waits end as soon as the awaited thing shows.
WAIT_SECONDS = 20
POLL_SECONDS = 0.05

# The program under test, given as the argument of every test script, and what runs it:
# nothing, or ["wine"] for a Windows program.
BINARY = None
LAUNCHER = []

# Wine's text density: its own setting, 96 unless the prefix's registry says otherwise, and not
# Xft.dpi.
WINE_DPI = 96


def main():
    """Runs a script's test cases against the program named on its command line."""
    global BINARY, LAUNCHER
    args = sys.argv[1:]
    if len(args) == 2 and os.path.basename(args[0]) == "wine":
        LAUNCHER, args = args[:1], args[1:]
    if len(args) != 1:
        sys.exit(f"usage: {sys.argv[0]} [wine] KORVENEL-PROGRAM")
    BINARY = os.path.abspath(args[0])
    if under_wine():
        # The prefix's Wine session is ended before the tests (one left by earlier programs
        # may belong to another X server) and after them, while this script's X server is
        # still there. So the prefix must be named: never the user's own default one.
        if not os.environ.get("WINEPREFIX"):
            sys.exit(f"{sys.argv[0]}: WINEPREFIX must name the Wine prefix to run in")
        end_wine_session()
    try:
        unittest.main(argv=sys.argv[:1], verbosity=2)
    finally:
        if under_wine():
            end_wine_session()


def under_wine():
    return bool(LAUNCHER)


def end_wine_session():
    """Ends the Wine server of the prefix, with the desktop and services it started."""
    subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=WAIT_SECONDS)


def not_under_wine(reason):
    """Skips the decorated test case under Wine, for the reason given."""

    def decorate(test):
        @functools.wraps(test)
        def checked(self, *args, **kwargs):
            if under_wine():
                self.skipTest(f"under Wine, {reason}")
            return test(self, *args, **kwargs)

        return checked

    return decorate


def wait_until(what, probe, seconds=WAIT_SECONDS, interval=POLL_SECONDS):
    """Calls probe every interval until it returns something true and returns that; raises
    after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {seconds:.0f} s waiting for {what}")
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# The connection
# ---------------------------------------------------------------------------------------------

# The event a property's change makes, for next_event.
PROPERTY_NOTIFY = X.PropertyNotify

# The modifiers by the short names of a chord ("alt+F4"); any other part is an X key symbol's
# name ("Tab", "space", "F4").
KEY_NAMES = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L", "super": "Super_L"}


class XError(AssertionError):
    """An error the server sent for a request."""


class XConnection:
    """One connection to an X server, and what a test, a window manager and a user do over it,
    windows given by their ids. What changes what the program sees (input, windows mapped,
    properties set) returns once the server has handled it, after a round trip; warp_pointer
    and set_property only send their request, which round_trip then waits for."""

    def __init__(self, display):
        try:
            self.display = Xlib.display.Display(display)
        except Xlib.error.DisplayError as error:
            raise AssertionError(f"no connection to the X server at {display}: {error}")
        # Small requests go out at once over TCP too (the slow link), as they do over the
        # server's local socket.
        raw = self.display.display.socket
        if raw.family in (socket.AF_INET, socket.AF_INET6):
            raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.name = display
        self.root = self.display.screen().root.id
        self.root_mask = 0
        self.errors = []
        self.atom_names = {}
        self.display.set_error_handler(lambda error, request: self.errors.append(error))

    def window(self, window):
        return self.display.create_resource_object("window", window)

    def flush(self):
        self.display.flush()
        self._raise_errors()

    def _raise_errors(self):
        if self.errors:
            errors, self.errors = self.errors, []
            raise XError(f"the X server at {self.name} sent errors: {errors}")

    def round_trip(self):
        """Sends GetInputFocus and waits for its reply; returns the seconds it took. An error
        for any request sent before raises."""
        began = time.monotonic()
        self.display.get_input_focus()
        took = time.monotonic() - began
        self._raise_errors()
        return took

    def pipelined_round_trips(self, count):
        """Sends count GetInputFocus requests at once, then takes their replies."""
        requests = [Xlib.protocol.request.GetInputFocus(display=self.display.display, defer=True)
                    for _ in range(count)]
        for request in requests:
            request.reply()

    def round_trip_ms(self, count=21):
        """The median of count round trips, in milliseconds."""
        return statistics.median(self.round_trip() for _ in range(count)) * 1e3

    # -----------------------------------------------------------------------------------------
    # Atoms and properties
    # -----------------------------------------------------------------------------------------

    def atom(self, name):
        """The atom of name, made if the server has none yet (asked for once)."""
        return self.display.get_atom(name)

    def atom_name(self, atom):
        if atom not in self.atom_names:
            self.atom_names[atom] = self.display.get_atom_name(atom)
        return self.atom_names[atom]

    def property(self, window, name):
        """A property as (type, format, value): value bytes for format 8, numbers for 16 and
        32; None when the window has no such property or has gone."""
        try:
            reply = self.window(window).get_property(self.atom(name), X.AnyPropertyType, 0,
                                                     1 << 24)
        except Xlib.error.BadWindow:
            return None
        if reply is None or reply.property_type == X.NONE:
            return None
        value = reply.value if reply.format == 8 else list(reply.value)
        return reply.property_type, reply.format, value

    def numbers(self, window, name):
        """A format-32 property of a window as its numbers; empty when it has none, or when
        the window has gone."""
        found = self.property(window, name)
        return found[2] if found and found[1] == 32 else []

    def strings(self, window, name):
        """A text property as its strings (two for WM_CLASS), or None when it is not set:
        UTF8_STRING read as UTF-8, which it must be, STRING as ISO Latin-1."""
        found = self.property(window, name)
        if found is None:
            return None
        kind, unit, value = found
        if unit != 8:
            raise AssertionError(f"{name} holds {unit}-bit items, not text")
        parts = bytes(value).split(b"\0")
        if value.endswith(b"\0"):
            parts.pop()
        encoding = "utf-8" if kind == self.atom("UTF8_STRING") else "latin-1"
        return [part.decode(encoding) for part in parts]

    def set_property(self, atom, data, window=None):
        """Sends the request that replaces a property of the root window (or of window) with
        data, as 8-bit STRING items; returns the request's size in bytes, its 24 bytes and
        the data padded to 4. No reply: round_trip waits until the server has handled it."""
        self.window(window or self.root).change_property(atom, Xatom.STRING, 8, data)
        self.flush()
        return 24 + len(data) + -len(data) % 4

    def get_property(self, atom, window=None):
        """A property of the root window (or of window), as bytes, in one request."""
        reply = self.window(window or self.root).get_property(atom, X.AnyPropertyType, 0,
                                                              1 << 24)
        if reply is None or reply.property_type == X.NONE:
            return b""
        return bytes(reply.value) if reply.format == 8 else reply.value.tobytes()

    def delete_property(self, window, name):
        self.window(window).delete_property(self.atom(name))
        self.round_trip()

    def select_root_events(self, mask):
        """Adds mask to the events this connection takes from the root window."""
        self.root_mask |= mask
        self.window(self.root).change_attributes(event_mask=self.root_mask)
        self.round_trip()

    def select_property_changes(self):
        """Asks for the root window's PropertyNotify events; returns once the server has it."""
        self.select_root_events(X.PropertyChangeMask)

    # -----------------------------------------------------------------------------------------
    # Windows
    # -----------------------------------------------------------------------------------------

    def client_size(self, window):
        """The width and height of a window."""
        geometry = self.window(window).get_geometry()
        return geometry.width, geometry.height

    def on_screen(self, window):
        """Where a window's (0, 0) is in root coordinates."""
        place = self.window(self.root).translate_coords(window, 0, 0)
        return place.x, place.y

    def rect(self, window):
        """A window's area without its border in root coordinates: (x, y, width, height)."""
        return self.on_screen(window) + self.client_size(window)

    def parent(self, window):
        return self.window(window).query_tree().parent.id

    def viewable(self, window):
        try:
            return self.window(window).get_attributes().map_state == X.IsViewable
        except Xlib.error.BadWindow:
            return False

    def find_window(self, pid, name):
        """The first viewable window of the process pid (its _NET_WM_PID) named name
        (_NET_WM_NAME or WM_NAME), in the order of the window tree, top-level windows in
        their frames included; None when there is none yet."""

        def matches(window):
            return (self.numbers(window, "_NET_WM_PID") == [pid] and self.viewable(window)
                    and name in (self.strings(window, "_NET_WM_NAME") or [None])
                    + (self.strings(window, "WM_NAME") or [None]))

        def search(window):
            try:
                children = self.window(window).query_tree().children
            except Xlib.error.BadWindow:
                return None  # gone while the tree was read
            for child in children:
                if matches(child.id):
                    return child.id
                found = search(child.id)
                if found:
                    return found
            return None

        return search(self.root)

    def focus(self):
        """The window that has the keyboard focus (an id; 0 or 1 for None or PointerRoot)."""
        focus = self.display.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    def screen_size(self):
        return self.client_size(self.root)

    def monitors(self):
        """RandR's active monitors: (x, y, width, height, primary) each."""
        reply = self.window(self.root).xrandr_get_monitors(is_active=True)
        return [(m.x, m.y, m.width_in_pixels, m.height_in_pixels, bool(m.primary))
                for m in reply.monitors]

    def pixels(self, window, rect):
        """The pixels of a rectangle (x, y, width, height) of a window as the server holds
        them: 4 bytes a pixel, blue, green, red and a pad, row by row (a screen of depth 24).
        A rectangle not wholly on the screen raises XError."""
        x, y, width, height = rect
        try:
            image = self.window(window).get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        except Xlib.error.XError as error:
            raise XError(f"GetImage of {rect} of window {window:#x}: {error}") from None
        if image.depth != 24 or len(image.data) < 4 * width * height:
            raise AssertionError(f"an image of depth {image.depth} came, not one of depth 24")
        size = 4 * width * height
        return image.data if len(image.data) == size else image.data[:size]

    def cover(self, rect, managed=False):
        """An unmapped window over a rectangle of the screen in magenta, a colour the program
        never draws in; map_window shows it, unmap_window takes it away. Unmanaged
        (override-redirect) by default, as a menu is, so that it maps at once where it is put;
        managed, the window manager frames it with the frame's corner at the rectangle's, as
        it places an application's window whose user chose its place, and gives it the focus
        as it does a new window."""
        x, y, width, height = rect
        screen = self.display.screen()
        window = screen.root.create_window(x, y, width, height, 0, screen.root_depth,
                                           background_pixel=0xFF00FF,
                                           override_redirect=not managed)
        if managed:
            window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=x, y=y,
                                       width=width, height=height)
            window.set_wm_name("covering")
        self.flush()
        return window.id

    def map_window(self, window):
        """Maps a window; returns once the server has done it."""
        self.window(window).map()
        self.round_trip()

    def unmap_window(self, window):
        self.window(window).unmap()
        self.round_trip()

    def destroy_window(self, window):
        """Destroys a window, this connection's or another client's, as xdotool's windowclose
        does."""
        self.window(window).destroy()
        self.round_trip()

    # -----------------------------------------------------------------------------------------
    # Input, as a user makes it (XTEST)
    # -----------------------------------------------------------------------------------------

    def keycode(self, keysym):
        """The first keycode that gives keysym (e.g. 0xFF09, Tab)."""
        code = self.display.keysym_to_keycode(keysym)
        if not code:
            raise AssertionError(f"no key gives the key symbol {keysym:#x}")
        return code

    def press_keys(self, name):
        """Presses and releases a key, or keys held together ("alt+F4"), as the keyboard would:
        the focused window takes them. Returns once the server has."""
        codes = []
        for part in name.split("+"):
            keysym = XK.string_to_keysym(KEY_NAMES.get(part.lower(), part))
            if not keysym:
                raise AssertionError(f"no key symbol is named {part!r}")
            codes.append(self.keycode(keysym))
        for code in codes:
            self.display.xtest_fake_input(X.KeyPress, code)
        for code in reversed(codes):
            self.display.xtest_fake_input(X.KeyRelease, code)
        self.round_trip()

    def click(self, x, y, window=None):
        """Moves the pointer to (x, y) of the window (of the screen by default) and clicks the
        first button there, as the mouse would. Returns once the server has."""
        self.window(window or self.root).warp_pointer(x, y)
        self.display.xtest_fake_input(X.ButtonPress, 1)
        self.display.xtest_fake_input(X.ButtonRelease, 1)
        self.round_trip()

    def move_pointer(self, x, y):
        """Puts the pointer at (x, y) of the screen; returns once the server has."""
        self.window(self.root).warp_pointer(x, y)
        self.round_trip()

    def warp_pointer(self, window, x, y):
        """Moves the pointer to (x, y) of the window, as the user moving the mouse there: the
        server sends the motion events the move makes. Sent at once; round_trip waits for
        it."""
        self.window(window).warp_pointer(x, y)
        self.flush()

    def sweep_pointer(self, window, client, seconds, gap=0.005):
        """Moves the pointer over the window for seconds, one step every gap seconds, as a
        mouse reports its motion, over the panels of a client area of size client; returns
        once the server has made all the motion events."""
        width, height = client
        began = time.monotonic()
        for i in range(round(seconds / gap)):
            wait = began + i * gap - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            self.warp_pointer(window, 20 + (i * 13) % (width - 40), 30 + (i * 7) % (height - 60))
        self.round_trip()

    # -----------------------------------------------------------------------------------------
    # Events and messages sent to a window (SendEvent), as a window manager sends them
    # -----------------------------------------------------------------------------------------

    def send_event(self, destination, mask, event):
        """SendEvent of an event; returns once the server has sent it on."""
        self.window(destination).send_event(event, event_mask=mask)
        self.round_trip()

    def send_message(self, destination, window, kind, data, mask):
        """A client message of format 32 about window, five numbers at most, as window
        managers send them and as they are asked for things."""
        event = Xlib.protocol.event.ClientMessage(
            window=self.window(window), client_type=self.atom(kind),
            data=(32, list(data) + [0] * (5 - len(data))))
        self.send_event(destination, mask, event)

    def _input_event(self, kind, detail, window, x=0, y=0):
        """A key or button event at (x, y) of window, as the server makes it."""
        return kind(time=0, root=self.window(self.root), window=self.window(window),
                    child=X.NONE, root_x=0, root_y=0, event_x=x, event_y=y, state=0,
                    detail=detail, same_screen=1)

    def send_key(self, window, keysym, press):
        """A key event sent straight to window, whatever has the focus."""
        kind, mask = ((Xlib.protocol.event.KeyPress, X.KeyPressMask) if press else
                      (Xlib.protocol.event.KeyRelease, X.KeyReleaseMask))
        self.send_event(window, mask, self._input_event(kind, self.keycode(keysym), window))

    def send_click(self, window, x, y):
        """A press and release of the first button at (x, y) sent straight to window."""
        self.send_event(window, X.ButtonPressMask,
                        self._input_event(Xlib.protocol.event.ButtonPress, 1, window, x, y))
        self.send_event(window, X.ButtonReleaseMask,
                        self._input_event(Xlib.protocol.event.ButtonRelease, 1, window, x, y))

    def send_ping(self, window, stamp):
        """_NET_WM_PING, as a window manager sends it; the answer comes to the root window,
        where this connection listens for it from the first ping on."""
        if not self.root_mask & X.SubstructureNotifyMask:
            self.select_root_events(X.SubstructureNotifyMask)
        self.send_message(window, window, "WM_PROTOCOLS",
                          [self.atom("_NET_WM_PING"), stamp, window], 0)

    def await_pong(self, stamp, seconds):
        """Waits at most seconds for the answer to the ping with stamp; returns the moment it
        came."""
        ping = self.atom("_NET_WM_PING")

        def answer(event):
            if event.type != X.ClientMessage or event.data[0] != 32:
                return False
            return tuple(event.data[1][:2]) == (ping, stamp)

        return self.wait_event(answer, seconds, "the answer to the ping")

    def ask_window_manager_to_close(self, window):
        """_NET_CLOSE_WINDOW, source 2 (a pager or a task bar): the window manager then closes
        the window its usual way, with WM_DELETE_WINDOW when the window takes it."""
        self.send_message(self.root, window, "_NET_CLOSE_WINDOW", [0, 2],
                          X.SubstructureRedirectMask | X.SubstructureNotifyMask)

    # -----------------------------------------------------------------------------------------
    # Waiting for events
    # -----------------------------------------------------------------------------------------

    def poll_event(self, accept, seconds):
        """Waits at most seconds for an event that accept takes, dropping the others; returns
        the moment it came, or None."""
        deadline = time.monotonic() + seconds
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                if accept(event):
                    return time.monotonic()
            self._raise_errors()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.display], [], [], left)

    def wait_event(self, accept, seconds, what="the event awaited"):
        """As poll_event, but raises when none came."""
        moment = self.poll_event(accept, seconds)
        if moment is None:
            raise AssertionError(f"no {what} came within {seconds} s")
        return moment

    def next_event(self, kind, seconds):
        """Waits at most seconds for an event of kind (its code); returns the moment it came,
        or raises."""
        return self.wait_event(lambda event: event.type == kind, seconds, f"event {kind}")

    def close(self):
        self.display.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


@functools.lru_cache(maxsize=None)
def _connection(display):
    return XConnection(display)


def connection():
    """The connection to the display of DISPLAY, kept for the whole script."""
    return _connection(os.environ["DISPLAY"])


# ---------------------------------------------------------------------------------------------
# The text density
# ---------------------------------------------------------------------------------------------


def set_resource(name, value):
    """Sets one X resource in the root window's RESOURCE_MANAGER, keeping the others, as
    xrdb -merge does; the programs that start later read it."""
    x = connection()
    found = x.property(x.root, "RESOURCE_MANAGER")
    lines = bytes(found[2]).decode("latin-1").splitlines() if found else []
    lines = [line for line in lines if line.partition(":")[0].strip() != name]
    lines.append(f"{name}:\t{value}")
    x.set_property(x.atom("RESOURCE_MANAGER"), ("\n".join(sorted(lines)) + "\n").encode("latin-1"))
    x.round_trip()


def set_text_density(dpi):
    """Publishes Xft.dpi, which the program reads when it starts."""
    set_resource("Xft.dpi", dpi)


def require_text_density(test, dpi):
    """Sets the text density for the program started next, or skips the (sub)test where it
    cannot be set: Wine keeps its own."""
    if under_wine() and dpi != WINE_DPI:
        test.skipTest(f"Wine keeps its own text density, {WINE_DPI}, whatever Xft.dpi says")
    set_text_density(dpi)


# ---------------------------------------------------------------------------------------------
# Window facts
# ---------------------------------------------------------------------------------------------


def window_rect(window):
    """The window's client area in root coordinates: (x, y, width, height)."""
    return connection().rect(window)


def client_size(window):
    return connection().client_size(window)


def property_numbers(window, name):
    """A CARDINAL or similar 32-bit property as a list of numbers."""
    return connection().numbers(window, name)


def property_strings(window, name):
    """A string property (a list of strings for WM_CLASS), or None when it is not set."""
    return connection().strings(window, name)


def property_atoms(window, name):
    """An ATOM property as the set of the atoms' names."""
    x = connection()
    return {x.atom_name(atom) for atom in x.numbers(window, name)}


def delete_property(window, name):
    connection().delete_property(window, name)


def icon_records(window):
    """_NET_WM_ICON's images by (width, height): the property is a run of width, height,
    pixels records, which must add up to the whole of it."""
    data = property_numbers(window, "_NET_WM_ICON")
    records, pos = {}, 0
    while pos + 2 <= len(data):
        w, h = data[pos], data[pos + 1]
        records[(w, h)] = data[pos + 2 : pos + 2 + w * h]
        pos += 2 + w * h
    if pos != len(data):
        raise AssertionError("_NET_WM_ICON records do not add up")
    return records


def normal_hints(window):
    """WM_NORMAL_HINTS' minimum and maximum sizes, those of the two that the program set."""
    hints = connection().window(window).get_wm_normal_hints()
    sizes = {}
    if hints is not None and hints.flags & Xutil.PMinSize:
        sizes["minimum"] = (hints.min_width, hints.min_height)
    if hints is not None and hints.flags & Xutil.PMaxSize:
        sizes["maximum"] = (hints.max_width, hints.max_height)
    return sizes


# ---------------------------------------------------------------------------------------------
# Screen facts
# ---------------------------------------------------------------------------------------------


def root_window():
    return connection().root


def screen_size():
    return connection().screen_size()


def monitors():
    """RandR's monitors: (x, y, width, height, primary) each."""
    return connection().monitors()


def work_area():
    """The current desktop's _NET_WORKAREA as (x, y, width, height), or None without one."""
    root = root_window()
    areas = property_numbers(root, "_NET_WORKAREA")
    desktop = (property_numbers(root, "_NET_CURRENT_DESKTOP") or [0])[0]
    if len(areas) < 4 * desktop + 4:
        return None
    return tuple(areas[4 * desktop : 4 * desktop + 4])


def window_manager():
    """The running window manager's name, from the window its _NET_SUPPORTING_WM_CHECK names;
    None without one."""
    check = property_numbers(root_window(), "_NET_SUPPORTING_WM_CHECK")
    names = property_strings(check[0], "_NET_WM_NAME") if check else None
    return names[0] if names else None


class PropertyWatch:
    """Every change of a property of the root window from now on, with the moment it came:
    a connection of its own, and a thread that takes its events as they come and reads the
    property at once. changes holds (moment, numbers) pairs."""

    def __init__(self, name):
        self.name = name
        self.connection = XConnection(os.environ["DISPLAY"])
        self.connection.select_property_changes()
        self.atom = self.connection.atom(name)
        self.changes = queue.Queue()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        x = self.connection
        while not self.stopping.is_set():
            moment = x.poll_event(
                lambda e: e.type == X.PropertyNotify and e.atom == self.atom, 0.1)
            if moment is not None:
                self.changes.put((moment, x.numbers(x.root, self.name)))

    def first_holding(self, number):
        """The moment the property first held number, waited for up to WAIT_SECONDS."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            try:
                moment, numbers = self.changes.get(timeout=max(0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"{self.name} never held {number:#x}") from None
            if number in numbers:
                return moment

    def stop(self):
        self.stopping.set()
        self.thread.join()
        self.connection.close()


# ---------------------------------------------------------------------------------------------
# Pictures
# ---------------------------------------------------------------------------------------------


class Picture:
    """An RGB screenshot: pixel(x, y) gives 0xRRGGBB."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        d = self.data
        return (d[i] << 16) | (d[i + 1] << 8) | d[i + 2]

    def region(self, left, top, width, height):
        """The pixels of a rectangle, row by row, for comparing two pictures."""
        rows = []
        for y in range(top, top + height):
            i = 3 * (y * self.width + left)
            rows.append(self.data[i : i + 3 * width])
        return b"".join(rows)


def rgb_of(pixels):
    """RGB bytes of GetImage's pixels, blue, green, red and a pad each."""
    rgb = bytearray(3 * (len(pixels) // 4))
    rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
    return rgb


def intersect(a, b):
    """The common part of two rectangles (x, y, width, height), or None."""
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (left, top, right - left, bottom - top) if right > left and bottom > top else None


def grab(window, rect):
    """A rectangle (x, y, width, height) of a window as a Picture of its size. GetImage reads
    only what is on the screen: of a window partly off it, the part on it, the rest black."""
    x = connection()
    try:
        return Picture(rect[2], rect[3], bytes(rgb_of(x.pixels(window, rect))))
    except XError:
        left, top = x.on_screen(window)
        shown = intersect((left + rect[0], top + rect[1]) + tuple(rect[2:]),
                          (0, 0) + x.screen_size())
        if shown is None:
            raise
    picture = bytearray(3 * rect[2] * rect[3])
    part = rgb_of(x.pixels(window, (shown[0] - left, shown[1] - top) + shown[2:]))
    for row in range(shown[3]):
        at = 3 * ((shown[1] - top - rect[1] + row) * rect[2] + shown[0] - left - rect[0])
        picture[at : at + 3 * shown[2]] = part[3 * shown[2] * row : 3 * shown[2] * (row + 1)]
    return Picture(rect[2], rect[3], bytes(picture))


def screenshot(window):
    """What the window shows now, its client area only: read with GetImage over the kept
    connection, which takes milliseconds where a screenshot tool's process takes a tenth of a
    second or more under load, so that a test polling the window sees a state that lasts a
    few hundred milliseconds (a race, Start disabled)."""
    return grab(window, (0, 0) + client_size(window))


def screenshot_when(program, what, accept, seconds=WAIT_SECONDS):
    """The first screenshot of the program's window that accept takes, within seconds."""

    def probe():
        picture = screenshot(program.window)
        return picture if accept(picture) else None

    return wait_until(what, probe, seconds)


def png(picture):
    """A picture as a PNG file's bytes: 8-bit RGB, rows unfiltered."""

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))

    stride = 3 * picture.width
    rows = b"".join(b"\0" + picture.data[y * stride : (y + 1) * stride]
                    for y in range(picture.height))
    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def save_screenshot(target, path, crop=None):
    """Saves a PNG of a window (or of "root", cropped to (x, y, w, h) of the screen)."""
    window = root_window() if target == "root" else target
    rect = crop or (0, 0) + client_size(window)
    with open(path, "wb") as f:
        f.write(png(grab(window, rect)))


# ---------------------------------------------------------------------------------------------
# Input
# ---------------------------------------------------------------------------------------------


def press_keys(name):
    """Presses a key ("Tab", "space") or keys together ("alt+F4") on the focused window."""
    connection().press_keys(name)


def move_pointer(x, y):
    connection().move_pointer(x, y)


def click_at(x, y, window=None):
    """Clicks the first button at (x, y) of the window, or of the screen."""
    connection().click(x, y, window)


# ---------------------------------------------------------------------------------------------
# The program
# ---------------------------------------------------------------------------------------------


class Started:
    """The program started with its standard output and error going to files.

    Files rather than pipes: the processes that Wine starts for a program inherit its output
    and outlive it, so a pipe would not end when the program does. argv0, when given, is the
    name the program is started under (str or bytes); preexec_fn runs in the child just before
    the program, as subprocess runs it."""

    def __init__(self, binary=None, env=None, argv0=None, preexec_fn=None):
        self.out, self.err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        command = LAUNCHER + [binary or BINARY]
        executable = None
        if argv0 is not None:
            executable, command = command[0], [argv0] + command[1:]
        self.process = subprocess.Popen(command, executable=executable, stdout=self.out,
                                        stderr=self.err, env=env, preexec_fn=preexec_fn)

    def texts(self):
        """Standard output and error, once the process has ended."""
        self.process.wait()
        texts = []
        for f in (self.out, self.err):
            f.seek(0)
            texts.append(f.read().decode())
        return texts

    def stop(self):
        """Ends the process if a failed test left it running."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.out.close()
        self.err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Korvenel(Started):
    """One running instance of the program and its window. env holds variables to set on top
    of this script's; argv0 and preexec_fn are as for Started."""

    def __init__(self, binary=None, env=None, argv0=None, preexec_fn=None):
        # ThreadSanitizer pauses a second at exit while other threads run, which would hide
        # how fast the program itself ends when closed during a run.
        environment = dict(os.environ)
        environment["TSAN_OPTIONS"] = (
            environment.get("TSAN_OPTIONS", "") + " atexit_sleep_ms=0").strip()
        environment.update(env or {})
        super().__init__(binary, environment, argv0, preexec_fn)
        try:
            self.window = self._find_window()
        except BaseException:
            self.stop()
            raise

    def _find_window(self):
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"korvenel ended early: {self.texts()}")
            return connection().find_window(self.process.pid, "Korvenel")

        return wait_until("the Korvenel window to be mapped", find)

    @functools.cached_property
    def layout(self):
        """Where the window's controls are: the window's layout fitted to its client area."""
        return window_layout.of_client(client_size(self.window))

    def click(self, x, y):
        """Clicks at a point of the client area, with the real pointer."""
        click_at(x, y, self.window)

    def key(self, name):
        """Presses a key on the focused window, as the keyboard would."""
        press_keys(name)

    def wait_focused(self):
        """Waits until the window manager has given the window the keyboard focus."""
        wait_until("the window to have the focus", lambda: connection().focus() == self.window)

    def frame_extents(self):
        """Left, right, top and bottom widths of the window manager's frame."""
        return tuple(property_numbers(self.window, "_NET_FRAME_EXTENTS"))

    def frame_rect(self):
        x, y, width, height = window_rect(self.window)
        left, right, top, bottom = self.frame_extents()
        return x - left, y - top, width + left + right, height + top + bottom

    def wait_exit(self, since, seconds):
        """The exit code once the process has ended, at most seconds after since."""
        try:
            code = self.process.wait(timeout=max(0, since + seconds - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise AssertionError(f"korvenel still runs {seconds} s after being closed")
        return code

    def exit_time(self, since, seconds):
        """The exit code and the seconds from since until the process ended, at most seconds
        after since. The end is watched through a pidfd, so the moment is exact: Popen.wait
        with a timeout polls at up to 50 ms."""
        handle = os.pidfd_open(self.process.pid)
        try:
            ended = select.poll()
            ended.register(handle, select.POLLIN)
            left = max(0.0, since + seconds - time.monotonic())
            if not ended.poll(left * 1e3):
                raise AssertionError(f"korvenel still runs {seconds} s after being closed")
            elapsed = time.monotonic() - since
        finally:
            os.close(handle)
        return self.process.wait(), elapsed

    def output(self):
        """Everything the ended process wrote, standard output and error together."""
        return "".join(self.texts())


def close_by_key(program):
    """Alt+F4, which the window manager turns into a close request."""
    program.key("alt+F4")


def close_by_close_box(program):
    """A click on the close box, the rightmost button of the frame's title bar."""
    x, y, width, _ = program.frame_rect()
    title = program.frame_extents()[2]
    click_at(x + width - title // 2 - 2, y + title // 2)


def close_by_request(program):
    """A _NET_CLOSE_WINDOW request to the window manager, as a taskbar sends it."""
    connection().ask_window_manager_to_close(program.window)
