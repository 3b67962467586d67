"""Drives a headless Chromium over the DevTools protocol: navigate, evaluate, read the canvas,
screenshots, mouse and keys, and the page's console errors and exceptions.

The browser is the one KORVENEL_CHROMIUM names, else the first of the usual names on PATH. It
runs with a fresh profile in a temporary folder and no network of its own beyond the page's
server. Waits are bounded; a wait that runs out raises AssertionError naming what did not
happen.
"""

import base64
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xsession import Picture  # noqa: E402

WAIT_SECONDS = 30
POLL_SECONDS = 0.05

BROWSER_NAMES = ("chromium", "chromium-browser", "google-chrome", "google-chrome-stable")


def find_chromium():
    """The browser to run: KORVENEL_CHROMIUM, else the first usual name on PATH, else None."""
    named = os.environ.get("KORVENEL_CHROMIUM")
    if named:
        return shutil.which(named) or (named if os.access(named, os.X_OK) else None)
    for name in BROWSER_NAMES:
        path = shutil.which(name)
        if path:
            return path
    return None


def wait_until(what, probe, seconds=WAIT_SECONDS, poll=POLL_SECONDS):
    """The first true value probe returns within seconds; AssertionError naming what if none."""
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {seconds} s waiting for {what}")
        time.sleep(poll)


# ---------------------------------------------------------------------------------------------
# Pictures
# ---------------------------------------------------------------------------------------------


def picture_from_rgba(width, height, rgba):
    """A Picture of RGBA bytes, alpha dropped."""
    rgb = bytearray(width * height * 3)
    rgb[0::3] = rgba[0::4]
    rgb[1::3] = rgba[1::4]
    rgb[2::3] = rgba[2::4]
    return Picture(width, height, bytes(rgb))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(raw):
    """A Picture of an 8-bit RGB or RGBA PNG, as Chromium's screenshots are."""
    if raw[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(raw):
        length, kind = struct.unpack(">I4s", raw[pos : pos + 8])
        body = raw[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise AssertionError(f"unexpected PNG format: depth {depth}, colour type {colour}")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    data = zlib.decompress(b"".join(idat))
    out = bytearray(height * stride)
    previous = bytearray(stride)
    pos = 0
    for y in range(height):
        kind, line = data[pos], bytearray(data[pos + 1 : pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
        out[y * stride : (y + 1) * stride] = line
        previous = line
    if channels == 4:
        return picture_from_rgba(width, height, out)
    return Picture(width, height, bytes(out))


# ---------------------------------------------------------------------------------------------
# Keys
# ---------------------------------------------------------------------------------------------

# DevTools key events: key, code, Windows virtual key code, the text a key press types.
KEYS = {
    "Tab": ("Tab", "Tab", 9, ""),
    "Space": (" ", "Space", 32, " "),
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Escape": ("Escape", "Escape", 27, ""),
}


# ---------------------------------------------------------------------------------------------
# The browser
# ---------------------------------------------------------------------------------------------


class Chromium:
    """A headless Chromium with one page, driven over its DevTools socket. Use as a context
    manager, or call close()."""

    def __init__(self, binary=None, width=1024, height=768, extra_args=()):
        self.binary = binary or find_chromium()
        if not self.binary:
            raise RuntimeError("no Chromium found: set KORVENEL_CHROMIUM or put chromium on PATH")
        self.profile = tempfile.mkdtemp(prefix="korvenel-chromium-")
        args = [self.binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-default-apps", "--mute-audio",
                "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
                f"--window-size={width},{height}", f"--user-data-dir={self.profile}",
                "--remote-debugging-port=0", *extra_args]
        # Chromium refuses to run as root inside its sandbox.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self.next_id = 0
        self.events = []
        self.console_errors = []
        self.exceptions = []
        self.console = []
        self.socket = None
        try:
            port = self._devtools_port()
            # The client's own check of the text's UTF-8, in Python, would take most of the
            # time of reading a picture; the browser sends valid JSON.
            self.socket = websocket.create_connection(self._page_socket(port), timeout=WAIT_SECONDS,
                                                      suppress_origin=True,
                                                      skip_utf8_validation=True)
            for domain in ("Page", "Runtime", "Log"):
                self.send(f"{domain}.enable")
            # A headless page never has the system's focus of its own; the page behaves as the
            # focused one of a desktop browser, and its elements get focus and blur.
            self.send("Emulation.setFocusEmulationEnabled", enabled=True)
        except BaseException:
            self.close()
            raise

    def _devtools_port(self):
        path = os.path.join(self.profile, "DevToolsActivePort")

        def port():
            if self.process.poll() is not None:
                raise AssertionError(f"chromium ended with status {self.process.returncode}")
            try:
                with open(path) as f:
                    first = f.readline().strip()
                return int(first) if first else None
            except (FileNotFoundError, ValueError):
                return None

        return wait_until("chromium's DevTools port", port)

    def _page_socket(self, port):
        def page():
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as r:
                    targets = json.load(r)
            except OSError:
                return None
            pages = [t for t in targets if t.get("type") == "page"]
            return pages[0]["webSocketDebuggerUrl"] if pages else None

        return wait_until("chromium's page", page)

    # -- the protocol ------------------------------------------------------------------------

    def _record(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append((params["type"], text))
            if params["type"] in ("error", "assert"):
                self.console_errors.append(text)
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.exceptions.append(text)
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            entry = params["entry"]
            # The browser asks for /favicon.ico of its own accord; the page's icon is its own.
            if not entry.get("url", "").endswith("/favicon.ico"):
                self.console_errors.append(f"{entry['text']} {entry.get('url', '')}".strip())
        self.events.append(message)

    def _receive(self):
        message = json.loads(self.socket.recv())
        if "id" not in message:
            self._record(message)
        return message

    def send(self, method, **params):
        """Sends a command and returns its result; raises AssertionError on a protocol error."""
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = self._receive()
            if message.get("id") == ident:
                if "error" in message:
                    raise AssertionError(f"{method}: {message['error']}")
                return message.get("result", {})

    def pump(self, seconds=0.0):
        """Takes the events that arrive within seconds (none waited for at 0)."""
        deadline = time.monotonic() + seconds
        while True:
            self.socket.settimeout(max(0.001, deadline - time.monotonic()))
            try:
                self._receive()
            except websocket.WebSocketTimeoutException:
                break
            finally:
                self.socket.settimeout(WAIT_SECONDS)
            if time.monotonic() >= deadline:
                break

    def wait_event(self, method, seconds=WAIT_SECONDS, since=0):
        """The first event named method among those from index since on, waiting for it."""
        deadline = time.monotonic() + seconds
        while True:
            for message in self.events[since:]:
                if message.get("method") == method:
                    return message["params"]
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out after {seconds} s waiting for {method}")
            self.pump(0.05)

    # -- the page ----------------------------------------------------------------------------

    def navigate(self, url, seconds=WAIT_SECONDS):
        since = len(self.events)
        result = self.send("Page.navigate", url=url)
        if result.get("errorText"):
            raise AssertionError(f"cannot load {url}: {result['errorText']}")
        self.wait_event("Page.loadEventFired", seconds, since)

    def add_script_on_new_document(self, source):
        self.send("Page.addScriptToEvaluateOnNewDocument", source=source)

    def evaluate(self, expression, await_promise=False):
        """The value of a JavaScript expression in the page; AssertionError if it throws."""
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise AssertionError(f"{expression[:80]!r} threw: {text}")
        return result["result"].get("value")

    def wait_for(self, what, expression, seconds=WAIT_SECONDS):
        """The first true value of expression within seconds."""
        return wait_until(what, lambda: self.evaluate(expression), seconds)

    def screenshot_png(self):
        return base64.b64decode(self.send("Page.captureScreenshot", format="png")["data"])

    def save_screenshot(self, path, element=None):
        """Saves a PNG of the page, or of the element a CSS selector names."""
        params = {"format": "png"}
        if element:
            box = self.evaluate(f"(() => {{ const r = document.querySelector({json.dumps(element)})"
                                ".getBoundingClientRect(); return [r.left, r.top, r.width, "
                                "r.height]; })()")
            params["clip"] = {"x": box[0], "y": box[1], "width": box[2], "height": box[3],
                              "scale": 1}
        data = base64.b64decode(self.send("Page.captureScreenshot", **params)["data"])
        with open(path, "wb") as f:
            f.write(data)

    def canvas_picture(self, selector="canvas"):
        """What the canvas holds, pixel for pixel, read through getImageData; None when there
        is no such canvas or it is empty."""
        try:
            value = self.evaluate(f"""(() => {{
            const c = document.querySelector({json.dumps(selector)});
            if (!c || !c.width || !c.height) return null;
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 0x8000)
              s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return [c.width, c.height, btoa(s)];
        }})()""")
        except AssertionError as error:
            # A page that loads itself again (under its service worker) has no document for
            # a moment: no canvas yet.
            if "context" in str(error).lower():
                return None
            raise
        if value is None:
            return None
        width, height, data = value
        return picture_from_rgba(width, height, base64.b64decode(data))

    def canvas_box(self, selector="canvas"):
        """The canvas's box in CSS pixels and its pixel size: (left, top, width, height,
        pixel width, pixel height)."""
        return self.evaluate(f"""(() => {{
            const c = document.querySelector({json.dumps(selector)});
            const r = c.getBoundingClientRect();
            return [r.left, r.top, r.width, r.height, c.width, c.height];
        }})()""")

    # -- input -------------------------------------------------------------------------------

    def mouse(self, kind, x, y, buttons=0, button="none"):
        self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                  buttons=buttons, clickCount=1 if button != "none" else 0)

    def click_canvas(self, x, y, selector="canvas"):
        """A left click at the canvas pixel (x, y), at the pixel's centre."""
        left, top, width, height, pw, ph = self.canvas_box(selector)
        cx, cy = left + (x + 0.5) * width / pw, top + (y + 0.5) * height / ph
        self.mouse("mouseMoved", cx, cy)
        self.mouse("mousePressed", cx, cy, buttons=1, button="left")
        self.mouse("mouseReleased", cx, cy, buttons=0, button="left")

    def key(self, name):
        """Presses and releases one of KEYS in whatever has the keyboard."""
        key, code, vk, text = KEYS[name]
        common = {"key": key, "code": code, "windowsVirtualKeyCode": vk,
                  "nativeVirtualKeyCode": vk}
        self.send("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", text=text,
                  **common)
        self.send("Input.dispatchKeyEvent", type="keyUp", **common)

    # -- processes ---------------------------------------------------------------------------

    def renderer_pids(self):
        """The browser's renderer processes, where the page and its workers run."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                # Chromium rewrites its processes' command lines, so the flag is looked for
                # anywhere in them.
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    command = f.read()
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            session = int(stat[stat.rindex(")") + 2 :].split()[3])
            if session == self.process.pid and b"--type=renderer" in command:
                pids.append(int(entry))
        return pids

    def close(self):
        if self.socket is not None:
            try:
                self.socket.send(json.dumps({"id": 0, "method": "Browser.close"}))
            except (OSError, websocket.WebSocketException):
                pass
            self.socket.close()
            self.socket = None
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        # The whole session: the browser and the helpers it started.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _each_thread(pids, name):
    """(pid, tid, text of /proc/PID/task/TID/NAME) for every thread of the processes that is
    still there to read."""
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/{name}") as f:
                    yield pid, int(tid), f.read()
            except OSError:
                continue


def thread_times(pids):
    """Processor time in clock ticks of every thread of the processes, by (pid, tid, name)."""
    times = {}
    for pid, tid, stat in _each_thread(pids, "stat"):
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2 :].split()
        times[(pid, tid, name)] = int(fields[11]) + int(fields[12])
    return times


def thread_wakes(pids):
    """How often every thread of the processes has gone to sleep and woken again (voluntary
    context switches), by (pid, tid, name)."""
    wakes = {}
    for pid, tid, status in _each_thread(pids, "status"):
        fields = dict(line.split(":\t", 1) for line in status.splitlines() if ":\t" in line)
        wakes[(pid, tid, fields["Name"].strip())] = int(fields["voluntary_ctxt_switches"])
    return wakes
