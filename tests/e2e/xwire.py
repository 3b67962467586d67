"""A client of the X server that speaks the protocol itself, for timing round trips and moving
the pointer without a process or a library in between: a connection without authorisation
(Xvfb as scripts/with-xserver starts it asks for none), GetInputFocus for a round trip,
WarpPointer for pointer motion, and the root window's properties and their change events for
checking what a slow link passes on and when.
"""

import socket
import statistics
import struct
import time

CHANGE_WINDOW_ATTRIBUTES = 2
CHANGE_PROPERTY = 18
GET_PROPERTY = 20
WARP_POINTER = 41
GET_INPUT_FOCUS = 43

EVENT_MASK = 1 << 11  # the value of ChangeWindowAttributes that sets the event mask
PROPERTY_CHANGE_MASK = 1 << 22
PROPERTY_NOTIFY = 28
STRING = 31  # the predefined atom of the type STRING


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
        vendor_length, _, _, formats = struct.unpack("<HHBB", extra[16:22])
        screens = 32 + 4 * -(-vendor_length // 4) + 8 * formats
        (self.root,) = struct.unpack("<I", extra[screens : screens + 4])
        self.events = []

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
                raise AssertionError(f"X error {code} for request {number}")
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

    def get_property(self, atom):
        """A property of the root window, as bytes."""
        self._send(struct.pack("<BBHIIIII", GET_PROPERTY, 0, 6, self.root, atom, 0, 0,
                               1 << 24))
        reply = self._reply(self.sequence)
        (count,) = struct.unpack("<I", reply[16:20])
        return reply[32 : 32 + count]

    def next_event(self, kind, seconds):
        """Waits at most seconds for an event of kind (its code); returns the moment it came,
        or raises."""
        deadline = time.monotonic() + seconds
        while True:
            for i, event in enumerate(self.events):
                if event[0] & 0x7F == kind:
                    del self.events[: i + 1]
                    return time.monotonic()
            self.events.clear()
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no event {kind} came within {seconds} s")
            self.socket.settimeout(left)
            try:
                message = self._read(32)
            except socket.timeout:
                raise AssertionError(f"no event {kind} came within {seconds} s") from None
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
