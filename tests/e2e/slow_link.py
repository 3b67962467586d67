#!/usr/bin/env python3
"""A slow link to an X server: a TCP proxy that holds every byte for a while each way.

    slow_link.py --delay MS [--server DISPLAY] [--control PATH]

Listens on 127.0.0.1, on the first free port of a display number from 64 up, prints the
display name that reaches it ("127.0.0.1:N") on a line of its own once it accepts
connections, and forwards each connection to the X server's local socket. Every byte is
handed on MS / 2 milliseconds after it arrived, in each direction, so that a round trip
takes MS longer, as over ssh -X or a VPN: bytes keep their order, none is lost, and there is
no limit on the rate. It runs until it is killed.

It counts the bytes each way and the server's replies, over all connections: a line
"counts" written to the unix socket that --control names is answered with
"connections C up U down D replies R", U being the bytes the clients sent, D those the server
sent them and R the replies among those. A client waits for each reply it asks for (Xlib
does, XSync is one), so R is the round trips the clients made.

X authorisation: the proxy connects to the server through the server's local socket, so the
server sees a local client. Xvfb as scripts/with-xserver starts it (without -auth) takes any
local client; a client of the proxied display finds no cookie for that name and sends none.

Threads rather than asyncio: asyncio's timers wake on epoll's whole milliseconds, which would
add up to a millisecond to each direction of a 1 ms link; a thread sleeping until the moment
a chunk is due (clock_nanosleep) hands it on within tens of microseconds.
"""

import argparse
import collections
import os
import socket
import struct
import sys
import threading
import time

FIRST_NUMBER = 64  # well above the numbers local X servers and ssh -X (10 up) take
LAST_NUMBER = 999
CHUNK = 1 << 16


def server_socket_path(display):
    """The local socket of a display named ":N", "unix:N" or ":N.S"."""
    host, sep, rest = display.rpartition(":")
    if not sep or host not in ("", "unix"):
        raise ValueError(f"not the name of a local display: {display!r}")
    return f"/tmp/.X11-unix/X{rest.partition('.')[0]}"


COUNT_NAMES = ("connections", "up", "down", "replies")
LinkCounts = collections.namedtuple("LinkCounts", COUNT_NAMES)


class Counts:
    """Bytes each way, replies and connections made, shared by all connections' threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.connections = self.up = self.down = self.replies = 0

    def add(self, name, size):
        with self.lock:
            setattr(self, name, getattr(self, name) + size)

    def line(self):
        with self.lock:
            return " ".join(f"{name} {getattr(self, name)}" for name in COUNT_NAMES) + "\n"


class ReplyCounter:
    """Follows a server's stream to one client message by message and counts the replies:
    first the answer to the connection setup (8 bytes, then 4 times the 16-bit length at
    bytes 6 and 7), then 32-byte messages, of which a reply (type 1) and a generic event
    (type 35) carry 4 times the 32-bit length at bytes 4 to 7 more. The byte order is the one
    the client's first byte chose ("l" little-endian, "B" big)."""

    HEADER = 8
    REPLY, GENERIC_EVENT = 1, 35

    def __init__(self, counts):
        self.counts = counts
        self.order = None
        self.head = bytearray()  # the first bytes of the message under way, up to HEADER
        self.rest = 0  # the bytes of the message under way after its header still to come
        self.setup = True

    def client_sent(self, data):
        if self.order is None and data:
            self.order = "<" if data[:1] == b"l" else ">"

    def server_sent(self, data):
        at, replies = 0, 0
        while at < len(data):
            if self.rest:
                step = min(self.rest, len(data) - at)
                self.rest -= step
                at += step
                continue
            step = min(self.HEADER - len(self.head), len(data) - at)
            self.head += data[at:at + step]
            at += step
            if len(self.head) < self.HEADER:
                break
            if self.setup:
                self.setup = False
                self.rest = 4 * struct.unpack_from(self.order + "H", self.head, 6)[0]
            else:
                kind = self.head[0] & 0x7F  # the top bit marks a SendEvent
                self.rest = 32 - self.HEADER
                if kind in (self.REPLY, self.GENERIC_EVENT):
                    self.rest += 4 * struct.unpack_from(self.order + "I", self.head, 4)[0]
                replies += kind == self.REPLY
            self.head.clear()
        if replies:
            self.counts.add("replies", replies)


class Direction:
    """One direction of a connection: a reader that stamps each chunk with the moment it is
    due and a writer that hands the chunks on at those moments, in order. An empty chunk is
    the end of the stream."""

    def __init__(self, connection, source, target, name):
        self.connection, self.source, self.target, self.name = connection, source, target, name
        self.chunks = collections.deque()
        self.ready = threading.Condition()

    def start(self):
        for run in (self.read, self.write):
            threading.Thread(target=run, daemon=True).start()

    def read(self):
        hold = self.connection.hold
        while True:
            try:
                data = self.source.recv(CHUNK)
            except OSError:
                data = b""
            self.connection.counts.add(self.name, len(data))
            self.connection.watch(self.name, data)
            if data and hold == 0:
                # A link of no delay hands each chunk on at once, from this thread.
                if self.send(data):
                    continue
                data = b""
            with self.ready:
                self.chunks.append((time.monotonic() + hold, data))
                self.ready.notify()
            if not data:
                return

    def write(self):
        while True:
            with self.ready:
                while not self.chunks:
                    self.ready.wait()
                due, data = self.chunks.popleft()
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            if not data:
                self.connection.half_closed(self.target)
                return
            self.send(data)

    def send(self, data):
        """Hands a chunk on; once a write has failed, the rest up to the end go nowhere."""
        try:
            self.target.sendall(data)
            return True
        except OSError:
            self.connection.broken()
            return False


class Connection:
    """A client's connection and the proxy's own to the server, joined both ways."""

    def __init__(self, client, server, hold, counts):
        self.client, self.server, self.hold, self.counts = client, server, hold, counts
        self.lock = threading.Lock()
        self.open_directions = 2
        self.replies = ReplyCounter(counts)
        Direction(self, client, server, "up").start()
        Direction(self, server, client, "down").start()

    def watch(self, direction, data):
        """Follows the bytes a direction has read, for the count of replies."""
        if direction == "up":
            self.replies.client_sent(data)
        else:
            self.replies.server_sent(data)

    def half_closed(self, target):
        """One side has ended its stream: the other is told, and both sockets go once both
        directions have ended."""
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        with self.lock:
            self.open_directions -= 1
            done = self.open_directions == 0
        if done:
            self.client.close()
            self.server.close()

    def broken(self):
        """A write failed: both readers are woken with the end of their streams."""
        for end in (self.client, self.server):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class SlowLink:
    """The proxy: a listening socket, a thread accepting on it, and optionally a control
    socket answering "counts"."""

    def __init__(self, delay_ms, server_display, control_path=None):
        self.hold = delay_ms / 2000.0
        self.server_path = server_socket_path(server_display)
        self.counts = Counts()
        self.listener, number = self._listen()
        self.display = f"127.0.0.1:{number}"
        self.control = None
        if control_path:
            self.control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.control.bind(control_path)
            self.control.listen()

    @staticmethod
    def _listen():
        for number in range(FIRST_NUMBER, LAST_NUMBER + 1):
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                listener.bind(("127.0.0.1", 6000 + number))
            except OSError:
                listener.close()
                continue
            listener.listen(16)
            return listener, number
        raise OSError(f"no free port for a display from {FIRST_NUMBER} to {LAST_NUMBER}")

    def start(self):
        threading.Thread(target=self._accept, daemon=True).start()
        if self.control:
            threading.Thread(target=self._answer_control, daemon=True).start()

    def _accept(self):
        while True:
            client, _ = self.listener.accept()
            client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                server.connect(self.server_path)
            except OSError as error:
                print(f"slow_link: cannot reach {self.server_path}: {error}", file=sys.stderr)
                client.close()
                server.close()
                continue
            with self.counts.lock:
                self.counts.connections += 1
            Connection(client, server, self.hold, self.counts)

    def _answer_control(self):
        while True:
            asker, _ = self.control.accept()
            threading.Thread(target=self._answer, args=(asker,), daemon=True).start()

    def _answer(self, asker):
        with asker, asker.makefile("rw") as lines:
            for line in lines:
                if line.strip() == "counts":
                    lines.write(self.counts.line())
                else:
                    lines.write("unknown request\n")
                lines.flush()


def read_counts(control_path):
    """The counts of a running proxy, by its control socket, as a LinkCounts."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as asker:
        asker.connect(control_path)
        asker.sendall(b"counts\n")
        with asker.makefile("r") as lines:
            words = lines.readline().split()
    if tuple(words[0::2]) != COUNT_NAMES:
        raise AssertionError(f"unexpected answer from the slow link: {' '.join(words)!r}")
    return LinkCounts(*(int(w) for w in words[1::2]))


class Linked:
    """The slow link that scripts/with-xserver --delay set up for this process: link is the
    display name that reaches the server through it, server the server's own, delay_ms the
    delay. Making one points DISPLAY at the server itself, so that the tools a test drives
    and reads the window with are not slowed down; only what is started on link is."""

    def __init__(self):
        env = os.environ
        if "KORVENEL_LINK_DISPLAY" not in env:
            raise AssertionError("no slow link: run under scripts/with-xserver --delay MS")
        self.link, self.server = env["KORVENEL_LINK_DISPLAY"], env["KORVENEL_SERVER_DISPLAY"]
        self.control = env["KORVENEL_LINK_CONTROL"]
        self.delay_ms = float(env["KORVENEL_LINK_DELAY_MS"])
        env["DISPLAY"] = self.server

    def counts(self):
        return read_counts(self.control)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--delay", type=float, required=True,
                        help="milliseconds added to each round trip, half of them each way")
    parser.add_argument("--server", default=os.environ.get("DISPLAY", ""),
                        help="the X server's display (default: DISPLAY)")
    parser.add_argument("--control", help="a unix socket to answer \"counts\" on")
    args = parser.parse_args()
    if args.delay < 0:
        parser.error("the delay cannot be negative")
    link = SlowLink(args.delay, args.server, args.control)
    link.start()
    print(link.display, flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
