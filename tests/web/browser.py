"""Drives a headless browser, Chromium or Firefox, with one page: navigate, evaluate, read the
canvas, screenshots, mouse and keys, and the page's console errors and exceptions.

The browser is driven by puppeteer-core in a node process of its own (driver/driver.mjs,
installed by scripts/setup-web-driver), one JSON request a line on its stdin and one answer a
line on its stdout. Chromium is the one KORVENEL_CHROMIUM names, else the first of the usual
names on PATH; Firefox the one KORVENEL_FIREFOX names, else firefox-esr or firefox. Each runs
with a fresh profile in a temporary folder, no network of its own beyond the page's server, and
its real device pixel ratio set to device_scale: screenshots are in device pixels. Waits are
bounded; a wait that runs out raises AssertionError naming what did not happen.
"""

import base64
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from xsession import Picture  # noqa: E402

DRIVER = os.path.join(HERE, "driver", "driver.mjs")
WAIT_SECONDS = 30
POLL_SECONDS = 0.05

ENGINES = ("chromium", "firefox")
BROWSER_NAMES = {
    "chromium": ("KORVENEL_CHROMIUM",
                 ("chromium", "chromium-browser", "google-chrome", "google-chrome-stable")),
    "firefox": ("KORVENEL_FIREFOX", ("firefox-esr", "firefox")),
}


def find_browser(engine):
    """The engine's browser to run: its variable's program, else the first usual name on PATH,
    else None."""
    variable, names = BROWSER_NAMES[engine]
    named = os.environ.get(variable)
    if named:
        return shutil.which(named) or (named if os.access(named, os.X_OK) else None)
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def find_chromium():
    return find_browser("chromium")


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


def picture_from_rgba(width, height, rgba):
    """A Picture of RGBA bytes, alpha dropped."""
    rgb = bytearray(width * height * 3)
    rgb[0::3] = rgba[0::4]
    rgb[1::3] = rgba[1::4]
    rgb[2::3] = rgba[2::4]
    return Picture(width, height, bytes(rgb))


def decode_png(raw):
    """A Picture of a PNG (Debian's python3-pil decodes it)."""
    from PIL import Image

    with Image.open(io.BytesIO(raw)) as image:
        rgb = image.convert("RGB")
        return Picture(rgb.width, rgb.height, rgb.tobytes())


# Keys by the names the tests use, as puppeteer names them.
KEYS = {"Tab": "Tab", "Space": " ", "Enter": "Enter", "Escape": "Escape"}

# Text of the driver's errors when the page's document went away under an evaluation, as a
# page that loads itself again (under its service worker) does for a moment.
LOST_CONTEXT = ("context", "navigat", "destroyed", "discarded", "no such frame")


class Browser:
    """A headless browser of the engine with one page, width by height CSS pixels at
    device_scale device pixels each. Use as a context manager, or call close()."""

    def __init__(self, engine="chromium", device_scale=1.0, width=1024, height=768,
                 extra_args=(), binary=None):
        if engine not in ENGINES:
            raise ValueError(f"no such engine: {engine} (one of {', '.join(ENGINES)})")
        self.engine = engine
        self.device_scale = device_scale
        self.binary = binary or find_browser(engine)
        if not self.binary:
            variable, names = BROWSER_NAMES[engine]
            raise RuntimeError(f"no {engine} found: set {variable} or put {names[0]} on PATH")
        if not os.path.isdir(os.path.join(HERE, "driver", "node_modules", "puppeteer-core")):
            raise RuntimeError("the browser driver is not installed: run scripts/setup-web-driver")
        self.console = []
        self.console_errors = []
        self.exceptions = []
        self.pid = None
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["node", DRIVER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.log,
                                        start_new_session=True)
        try:
            launched = self.send("launch", engine=engine, executable=self.binary,
                                 width=width, height=height, deviceScale=device_scale,
                                 extraArgs=list(extra_args), timeoutMs=WAIT_SECONDS * 1000)
            self.pid = launched["pid"]
            self.version = launched["version"]
        except BaseException:
            self.close()
            raise

    # -- the driver --------------------------------------------------------------------------

    def send(self, op, **arguments):
        """The driver's answer to one request; AssertionError naming the engine if it fails."""
        if self.process.poll() is not None:
            raise AssertionError(f"{self.engine}: the driver ended with status "
                                 f"{self.process.returncode}{self._log_tail()}")
        self.process.stdin.write(json.dumps({"op": op, **arguments}).encode() + b"\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            self.process.wait()
            raise AssertionError(f"{self.engine}: the driver ended during {op} with status "
                                 f"{self.process.returncode}{self._log_tail()}")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(f"{self.engine}: {op}: {answer['error']}")
        return answer["value"]

    def _log_tail(self):
        self.log.seek(0)
        text = self.log.read().decode(errors="replace").strip()
        return f"; it printed: {text[-2000:]}" if text else ""

    def pump(self, seconds=0.0):
        """Takes the console messages and exceptions the driver has collected, after seconds."""
        if seconds:
            time.sleep(seconds)
        taken = self.send("events")
        for kind, text in taken["console"]:
            self.console.append((kind, text))
            if kind in ("error", "assert"):
                self.console_errors.append(text)
        self.exceptions.extend(taken["exceptions"])
        return taken

    # -- the page ----------------------------------------------------------------------------

    def navigate(self, url, seconds=WAIT_SECONDS):
        self.send("navigate", url=url)

    def add_script_on_new_document(self, source):
        self.send("addScript", source=source)

    def evaluate(self, expression, await_promise=False):
        """The value of a JavaScript expression in the page, a promise's once it settles (with
        or without await_promise); AssertionError if it throws."""
        try:
            return self.send("evaluate", expression=expression)
        except AssertionError as error:
            raise AssertionError(f"{expression[:80]!r} threw: {error}") from None

    def wait_for(self, what, expression, seconds=WAIT_SECONDS):
        """The first true value of expression within seconds."""
        return wait_until(what, lambda: self.evaluate(expression), seconds)

    def _clip(self, element):
        box = self.evaluate(f"(() => {{ const r = document.querySelector({json.dumps(element)})"
                            ".getBoundingClientRect(); return [r.left, r.top, r.width, "
                            "r.height]; })()")
        return {"x": box[0], "y": box[1], "width": box[2], "height": box[3]}

    def screenshot_png(self, element=None):
        """A PNG of the page, or of the element a CSS selector names, in device pixels."""
        clip = self._clip(element) if element else None
        return base64.b64decode(self.send("screenshot", clip=clip))

    def screenshot(self, element=None):
        """A Picture of the page, or of the element a CSS selector names, in device pixels."""
        return decode_png(self.screenshot_png(element))

    def save_screenshot(self, path, element=None):
        """Saves a PNG of the page, or of the element a CSS selector names."""
        data = self.screenshot_png(element)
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
            if any(word in str(error).lower() for word in LOST_CONTEXT):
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

    # -- accessibility -----------------------------------------------------------------------

    def accessibility_tree(self, interesting_only=True):
        """The page's accessibility tree, puppeteer's snapshot of it (Chromium only)."""
        return self.send("accessibility", interestingOnly=interesting_only)

    def aria_query(self, role, name):
        """The ids of the page's elements of that computed role and accessible name."""
        return self.send("ariaQuery", role=role, name=name)

    # -- input -------------------------------------------------------------------------------

    def mouse(self, kind, x, y, buttons=0, button="none"):
        """A mouse event by its DevTools name (mouseMoved, mousePressed, mouseReleased) at (x,
        y) in CSS pixels."""
        self.send("mouse", kind=kind, x=x, y=y, button=button)

    def click_canvas(self, x, y, selector="canvas"):
        """A left click at the canvas pixel (x, y), at the pixel's centre."""
        left, top, width, height, pw, ph = self.canvas_box(selector)
        cx, cy = left + (x + 0.5) * width / pw, top + (y + 0.5) * height / ph
        self.mouse("mouseMoved", cx, cy)
        self.mouse("mousePressed", cx, cy, buttons=1, button="left")
        self.mouse("mouseReleased", cx, cy, buttons=0, button="left")

    def key(self, name):
        """Presses and releases one of KEYS in whatever has the keyboard."""
        self.send("key", key=KEYS[name])

    # -- processes ---------------------------------------------------------------------------

    def renderer_pids(self):
        """The browser's processes where pages and their workers run: Chromium's renderers,
        Firefox's content processes for tabs."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                    # Chromium and Firefox rewrite their processes' command lines, the arguments
                # into one: the words are looked for anywhere in them.
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    command = f.read().replace(b"\0", b" ").split()
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            session = int(stat[stat.rindex(")") + 2 :].split()[3])
            if session != self.pid:
                continue
            if self.engine == "chromium" and any(b"--type=renderer" in a for a in command):
                pids.append(int(entry))
            # firefox -contentproc ... TYPE: "tab" for web content (others are the network's,
            # the media decoders' and utilities).
            elif self.engine == "firefox" and b"-contentproc" in command and command[-1] == b"tab":
                pids.append(int(entry))
        return pids

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("close")
            except (AssertionError, OSError):
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        # The driver's session and the browser's (node starts it in a session of its own): what
        # did not end with them.
        for group in (self.process.pid, self.pid):
            if group:
                try:
                    os.killpg(group, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
        self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.log):
            try:
                stream.close()
            except OSError:
                pass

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
