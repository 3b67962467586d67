"""A client of the X server that speaks the protocol itself, for driving and timing the
program's window without a process or a library in between: a connection without
authorisation (Xvfb as scripts/with-xserver starts it asks for none), GetInputFocus for a
round trip, WarpPointer for pointer motion, the root window's properties and their change
events for checking what a slow link passes on and when, and what a window manager and a
user do to a window: properties read, events and window-manager messages sent, pings
answered, pixels read, and a window of its own to cover others with.
"""

import socket
import statistics
import struct
import time

CREATE_WINDOW = 1
CHANGE_WINDOW_ATTRIBUTES = 2
DESTROY_WINDOW = 4
MAP_WINDOW = 8
UNMAP_WINDOW = 10
GET_GEOMETRY = 14
INTERN_ATOM = 16
CHANGE_PROPERTY = 18
GET_PROPERTY = 20
SEND_EVENT = 25
TRANSLATE_COORDINATES = 40
WARP_POINTER = 41
GET_INPUT_FOCUS = 43
GET_IMAGE = 73
GET_KEYBOARD_MAPPING = 101

EVENT_MASK = 1 << 11  # the value of ChangeWindowAttributes that sets the event mask
KEY_PRESS_MASK, KEY_RELEASE_MASK = 1 << 0, 1 << 1
BUTTON_PRESS_MASK, BUTTON_RELEASE_MASK = 1 << 2, 1 << 3
SUBSTRUCTURE_NOTIFY_MASK, SUBSTRUCTURE_REDIRECT_MASK = 1 << 19, 1 << 20
PROPERTY_CHANGE_MASK = 1 << 22
KEY_PRESS, KEY_RELEASE, BUTTON_PRESS, BUTTON_RELEASE = 2, 3, 4, 5
PROPERTY_NOTIFY = 28
CLIENT_MESSAGE = 33
STRING = 31  # the predefined atom of the type STRING
CW_BACK_PIXEL, CW_OVERRIDE_REDIRECT = 1 << 1, 1 << 9
Z_PIXMAP = 2


def connect_socket(display):
    """A socket to the display: ":N" on the server's local socket, "HOST:N" over TCP to port
    6000 + N."""
    host, sep, rest = display.rpartition(":")
    if not sep:
        raise ValueError(f"not a display name: {display!r}")
    number = int(rest.partition(".")[0])
    if host in ("", "unix"):
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.connect(f"/tmp/.X11-unix/X{number}")
    else:
        connection = socket.create_connection((host, 6000 + number))
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return connection


class XError(AssertionError):
    """An error the server sent for a request."""


class XWire:
    """One connection to an X server."""

    def __init__(self, display):
        self.display = display
        self.socket = connect_socket(display)
        self.sequence = 0
        # Little-endian, protocol 11.0, no authorisation.
        self.socket.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0))
        status, reason_length, _, _, length = struct.unpack("<BBHHH", self._read(8))
        extra = self._read(4 * length)
        if status != 1:
            reason = extra[:reason_length].decode(errors="replace")
            self.socket.close()
            raise AssertionError(f"the X server at {display} refused a connection: {reason}")
        # After the fixed part of the setup, the vendor's name and the pixmap formats, the first
        # screen begins with its root window.
        self.id_base, self.id_mask = struct.unpack("<II", extra[4:12])
        vendor_length, _, _, formats = struct.unpack("<HHBB", extra[16:22])
        self.min_keycode, self.max_keycode = extra[26], extra[27]
        screens = 32 + 4 * -(-vendor_length // 4) + 8 * formats
        (self.root,) = struct.unpack("<I", extra[screens : screens + 4])
        self.events = []
        self.atoms = {}
        self.keycodes = {}
        self.next_id = 0
        self.watching_root = False

    def _read(self, size):
        data = bytearray()
        while len(data) < size:
            chunk = self.socket.recv(size - len(data))
            if not chunk:
                raise AssertionError(f"the X server at {self.display} closed the connection")
            data += chunk
        return bytes(data)

    def _send(self, request):
        self.sequence = (self.sequence + 1) & 0xFFFF
        self.socket.sendall(request)

    def _reply(self, sequence):
        """The reply to the request with sequence, extra data included; events that come
        before it are kept, and an error raises."""
        while True:
            message = self._read(32)
            kind, code, number = struct.unpack("<BBH", message[:4])
            if kind == 0:
                raise XError(f"X error {code} for request {number}")
            if kind != 1:
                self.events.append(message)
                continue
            if number != sequence:
                raise AssertionError(f"a reply to request {number} came for request {sequence}")
            (length,) = struct.unpack("<I", message[4:8])
            return message + self._read(4 * length)

    def round_trip(self):
        """Sends GetInputFocus and waits for its reply; returns the seconds it took."""
        began = time.monotonic()
        self._send(struct.pack("<BxH", GET_INPUT_FOCUS, 1))
        self._reply(self.sequence)
        return time.monotonic() - began

    def pipelined_round_trips(self, count):
        """Sends count GetInputFocus requests at once, then takes their replies, which must
        come in the order of the requests."""
        first = self.sequence + 1
        self.socket.sendall(struct.pack("<BxH", GET_INPUT_FOCUS, 1) * count)
        self.sequence = (self.sequence + count) & 0xFFFF
        for i in range(count):
            self._reply((first + i) & 0xFFFF)

    def round_trip_ms(self, count=21):
        """The median of count round trips, in milliseconds."""
        return statistics.median(self.round_trip() for _ in range(count)) * 1e3

    def warp_pointer(self, window, x, y):
        """Moves the pointer to (x, y) of the window, as the user moving the mouse there: the
        server sends the motion events the move makes. No reply; round_trip waits for it."""
        self._send(struct.pack("<BxHIIhhHHhh", WARP_POINTER, 6, 0, window, 0, 0, 0, 0, x, y))

    def select_property_changes(self):
        """Asks for the root window's PropertyNotify events; returns once the server has it."""
        self._send(struct.pack("<BxHIII", CHANGE_WINDOW_ATTRIBUTES, 4, self.root, EVENT_MASK,
                               PROPERTY_CHANGE_MASK))
        self.round_trip()

    def set_property(self, atom, data):
        """Sends the request that replaces a property of the root window with data, as 8-bit
        STRING items; returns its size in bytes. No reply: round_trip waits until the server
        has handled it."""
        padded = data + b"\0" * (-len(data) % 4)
        request = struct.pack("<BBHIIIBxxxI", CHANGE_PROPERTY, 0, 6 + len(padded) // 4,
                              self.root, atom, STRING, 8, len(data)) + padded
        self._send(request)
        return len(request)

    def get_property(self, atom, window=None):
        """A property of the root window (or of window), as bytes."""
        self._send(struct.pack("<BBHIIIII", GET_PROPERTY, 0, 6, window or self.root, atom, 0, 0,
                               1 << 24))
        reply = self._reply(self.sequence)
        unit = max(reply[1], 8) // 8
        (count,) = struct.unpack("<I", reply[16:20])
        return reply[32 : 32 + unit * count]

    def atom(self, name):
        """The atom of name, made if the server has none yet."""
        if name not in self.atoms:
            data = name.encode()
            padded = data + b"\0" * (-len(data) % 4)
            self._send(struct.pack("<BBHHxx", INTERN_ATOM, 0, 2 + len(padded) // 4, len(data))
                       + padded)
            (self.atoms[name],) = struct.unpack("<I", self._reply(self.sequence)[8:12])
        return self.atoms[name]

    def numbers(self, window, name):
        """A format-32 property of a window as its numbers; empty when it has none, or when
        the window has gone."""
        try:
            data = self.get_property(self.atom(name), window)
        except XError:
            return []
        return list(struct.unpack(f"<{len(data) // 4}I", data[: len(data) // 4 * 4]))

    # -----------------------------------------------------------------------------------------
    # Windows
    # -----------------------------------------------------------------------------------------

    def client_size(self, window):
        """The width and height of a window."""
        self._send(struct.pack("<BxHI", GET_GEOMETRY, 2, window))
        return struct.unpack("<HH", self._reply(self.sequence)[16:20])

    def on_screen(self, window):
        """Where a window's (0, 0) is in root coordinates."""
        self._send(struct.pack("<BxHIIhh", TRANSLATE_COORDINATES, 4, window, self.root, 0, 0))
        return struct.unpack("<hh", self._reply(self.sequence)[12:16])

    def pixels(self, window, rect):
        """The pixels of a rectangle (x, y, width, height) of a window as the server holds
        them: 4 bytes a pixel, blue, green, red and a pad, row by row (a screen of depth 24)."""
        x, y, width, height = rect
        self._send(struct.pack("<BBHIhhHHI", GET_IMAGE, Z_PIXMAP, 5, window, x, y, width,
                               height, 0xFFFFFFFF))
        reply = self._reply(self.sequence)
        if reply[1] != 24 or len(reply) < 32 + 4 * width * height:
            raise AssertionError(f"an image of depth {reply[1]} came, not one of depth 24")
        return reply[32 : 32 + 4 * width * height]

    def cover(self, rect):
        """An unmapped window over a rectangle of the screen in magenta, a colour the program
        never draws in; unmanaged (override-redirect), as a menu is, so that it maps at once
        where it is put. map_window shows it, unmap_window takes it away."""
        window = self.id_base | (self.next_id & self.id_mask)
        self.next_id += 1
        x, y, width, height = rect
        self._send(struct.pack("<BBHIIhhHHHHIIII", CREATE_WINDOW, 0, 10, window, self.root, x,
                               y, width, height, 0, 1, 0, CW_BACK_PIXEL | CW_OVERRIDE_REDIRECT,
                               0xFF00FF, 1))
        return window

    def map_window(self, window):
        """Maps a window; returns once the server has done it."""
        self._send(struct.pack("<BxHI", MAP_WINDOW, 2, window))
        self.round_trip()

    def unmap_window(self, window):
        self._send(struct.pack("<BxHI", UNMAP_WINDOW, 2, window))
        self.round_trip()

    def destroy_window(self, window):
        self._send(struct.pack("<BxHI", DESTROY_WINDOW, 2, window))
        self.round_trip()

    # -----------------------------------------------------------------------------------------
    # Events and messages sent to a window
    # -----------------------------------------------------------------------------------------

    def send_event(self, destination, mask, event):
        """SendEvent of a 32-byte event; returns once the server has sent it on."""
        self._send(struct.pack("<BBHII", SEND_EVENT, 0, 11, destination, mask) + event)
        self.round_trip()

    def send_message(self, destination, window, kind, data, mask):
        """A client message of format 32 about window, five numbers at most, as window
        managers send them and as they are asked for things."""
        longs = list(data) + [0] * (5 - len(data))
        event = struct.pack("<BBHII5I", CLIENT_MESSAGE, 32, 0, window, self.atom(kind), *longs)
        self.send_event(destination, mask, event)

    def keycode(self, keysym):
        """The first keycode that gives keysym (e.g. 0xFF09, Tab), asked for once."""
        if keysym not in self.keycodes:
            self.keycodes[keysym] = self._find_keycode(keysym)
        return self.keycodes[keysym]

    def _find_keycode(self, keysym):
        count = self.max_keycode - self.min_keycode + 1
        self._send(struct.pack("<BxHBBxx", GET_KEYBOARD_MAPPING, 2, self.min_keycode, count))
        reply = self._reply(self.sequence)
        per_code = reply[1]
        syms = struct.unpack(f"<{per_code * count}I", reply[32 : 32 + 4 * per_code * count])
        for i, sym in enumerate(syms):
            if sym == keysym:
                return self.min_keycode + i // per_code
        raise AssertionError(f"no key gives the key symbol {keysym:#x}")

    def _input_event(self, kind, detail, window, x=0, y=0):
        """A key or button event at (x, y) of window, as the server makes it."""
        return struct.pack("<BBHIIIIhhhhHBx", kind, detail, 0, 0, self.root, window, 0, 0, 0,
                           x, y, 0, 1)

    def send_key(self, window, keysym, press):
        kind, mask = (KEY_PRESS, KEY_PRESS_MASK) if press else (KEY_RELEASE, KEY_RELEASE_MASK)
        self.send_event(window, mask, self._input_event(kind, self.keycode(keysym), window))

    def send_click(self, window, x, y):
        """A press and release of the first button at (x, y) of window."""
        self.send_event(window, BUTTON_PRESS_MASK,
                        self._input_event(BUTTON_PRESS, 1, window, x, y))
        self.send_event(window, BUTTON_RELEASE_MASK,
                        self._input_event(BUTTON_RELEASE, 1, window, x, y))

    def send_ping(self, window, stamp):
        """_NET_WM_PING, as a window manager sends it; the answer comes to the root window,
        where this connection listens for it from the first ping on."""
        if not self.watching_root:
            self._send(struct.pack("<BxHIII", CHANGE_WINDOW_ATTRIBUTES, 4, self.root,
                                   EVENT_MASK, SUBSTRUCTURE_NOTIFY_MASK))
            self.watching_root = True
        self.send_message(window, window, "WM_PROTOCOLS", [self.atom("_NET_WM_PING"), stamp,
                                                           window], 0)

    def await_pong(self, stamp, seconds):
        """Waits at most seconds for the answer to the ping with stamp; returns the moment it
        came."""
        ping = self.atom("_NET_WM_PING")

        def answer(event):
            if event[0] & 0x7F != CLIENT_MESSAGE or event[1] != 32:
                return False
            return struct.unpack("<II", event[12:20]) == (ping, stamp)

        return self.wait_event(answer, seconds)

    def ask_window_manager_to_close(self, window):
        """_NET_CLOSE_WINDOW, source 2 (a pager): the window manager then closes the window
        its usual way, with WM_DELETE_WINDOW when the window takes it."""
        self.send_message(self.root, window, "_NET_CLOSE_WINDOW", [0, 2],
                          SUBSTRUCTURE_REDIRECT_MASK | SUBSTRUCTURE_NOTIFY_MASK)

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

    def next_event(self, kind, seconds):
        """Waits at most seconds for an event of kind (its code); returns the moment it came,
        or raises."""
        return self.wait_event(lambda event: event[0] & 0x7F == kind, seconds, f"event {kind}")

    def wait_event(self, accept, seconds, what="the event awaited"):
        """Waits at most seconds for an event that accept takes, dropping the others; returns
        the moment it came, or raises."""
        deadline = time.monotonic() + seconds
        while True:
            for i, event in enumerate(self.events):
                if accept(event):
                    del self.events[: i + 1]
                    return time.monotonic()
            self.events.clear()
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {what} came within {seconds} s")
            self.socket.settimeout(left)
            try:
                message = self._read(32)
            except socket.timeout:
                raise AssertionError(f"no {what} came within {seconds} s") from None
            finally:
                self.socket.settimeout(None)
            if message[0] == 0:
                raise AssertionError(f"X error {message[1]}")
            self.events.append(message)

    def close(self):
        self.socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
