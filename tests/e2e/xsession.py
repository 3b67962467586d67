"""Drives the Korvenel window on a running X server and reads what it shows.

Everything goes through the ordinary X tools: xdotool for input and for finding windows,
xprop and xwininfo for properties and geometry, ImageMagick's import for screenshots, xrdb
for the text density and wmctrl for window-manager requests. Waits are bounded; a wait that
runs out raises AssertionError naming what did not happen.

The program is either a korvenel binary or the Windows korvenel.exe run by Wine, which the
test command names as "wine PATH". Wine then runs in the prefix that WINEPREFIX names.
"""

import functools
import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

import window_layout
import xwire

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


# ---------------------------------------------------------------------------------------------
# Commands and waiting
# ---------------------------------------------------------------------------------------------


def run(*command, stdin=None, timeout=WAIT_SECONDS):
    """Runs an X tool and returns its standard output; a failure raises."""
    done = subprocess.run(command, input=stdin, capture_output=True, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed: {done.stderr.decode().strip()}")
    return done.stdout


def wait_until(what, probe, seconds=WAIT_SECONDS):
    """Calls probe until it returns something true and returns that; raises after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {seconds:.0f} s waiting for {what}")
        time.sleep(POLL_SECONDS)


def set_text_density(dpi):
    """Publishes Xft.dpi, which the program reads when it starts."""
    run("xrdb", "-merge", stdin=f"Xft.dpi: {dpi}\n".encode())


def require_text_density(test, dpi):
    """Sets the text density for the program started next, or skips the (sub)test where it
    cannot be set: Wine keeps its own."""
    if under_wine() and dpi != WINE_DPI:
        test.skipTest(f"Wine keeps its own text density, {WINE_DPI}, whatever Xft.dpi says")
    set_text_density(dpi)


def screen_size():
    info = window_info("-root")
    return info["Width"], info["Height"]


# ---------------------------------------------------------------------------------------------
# Window facts
# ---------------------------------------------------------------------------------------------


def window_info(*target):
    """xwininfo's numeric fields by name, e.g. "Width", "Absolute upper-left X"."""
    fields = {}
    for line in run("xwininfo", *target).decode().splitlines():
        name, sep, value = line.strip().partition(": ")
        if sep and value.strip().lstrip("-").isdigit():
            fields[name] = int(value)
    return fields


def property_text(window, name, format_args=()):
    """One property as xprop prints it after "NAME = ", or None when it is not set."""
    line = run("xprop", "-id", str(window), "-notype", *format_args, name).decode().strip()
    head, sep, value = line.partition(" = ")
    if not sep or head != name:
        return None
    return value


def property_numbers(window, name):
    """A CARDINAL or similar 32-bit property as a list of numbers."""
    value = property_text(window, name, ("-f", name, "32c", " = $0+"))
    return [] if value is None else [int(v, 0) for v in value.split(",")]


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


def property_strings(window, name):
    """A string property (a list of strings for WM_CLASS)."""
    value = property_text(window, name)
    if value is None:
        return None
    return [part.strip().strip('"') for part in value.split('", "')]


def property_atoms(window, name):
    value = property_text(window, name)
    return set() if value is None else {a.strip() for a in value.split(",") if a.strip()}


def normal_hints(window):
    """WM_NORMAL_HINTS' minimum and maximum sizes, as xprop spells them."""
    text = run("xprop", "-id", str(window), "WM_NORMAL_HINTS").decode()
    sizes = {}
    for line in text.splitlines():
        for kind in ("minimum", "maximum"):
            marker = f"specified {kind} size: "
            if marker in line:
                w, _, h = line.split(marker)[1].partition(" by ")
                sizes[kind] = (int(w), int(h))
    return sizes


# ---------------------------------------------------------------------------------------------
# Screen facts
# ---------------------------------------------------------------------------------------------


def root_window():
    """The root window's id, for the tools that take only ids."""
    return int(run("xwininfo", "-root").decode().split("Window id: ")[1].split()[0], 0)


def monitors():
    """RandR's monitors as xrandr lists them: (x, y, width, height, primary) each."""
    found = []
    for line in run("xrandr", "--listmonitors").decode().splitlines()[1:]:
        # " 0: *monitor1 1024/270x768/203+1024+0  screen"
        name, geometry = line.split()[1:3]
        size, x, y = geometry.split("+")
        width, height = (int(part.split("/")[0]) for part in size.split("x"))
        found.append((int(x), int(y), width, height, name.lstrip("+").startswith("*")))
    return found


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
    line = run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").decode()
    if "window id # " not in line:
        return None
    names = property_strings(line.split("window id # ")[1].split()[0], "_NET_WM_NAME")
    return names[0] if names else None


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


def parse_ppm(raw):
    """Reads a binary PPM (P6, 8 bits a channel) as ImageMagick writes it."""
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos : pos + 1].isspace():
            pos += 1
        if raw[pos : pos + 1] == b"#":
            pos = raw.index(b"\n", pos)
            continue
        end = pos
        while not raw[end : end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    magic, width, height, depth = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or depth != 255:
        raise AssertionError(f"unexpected picture format {magic!r} {depth}")
    data = raw[pos + 1 : pos + 1 + 3 * width * height]
    return Picture(width, height, data)


@functools.lru_cache(maxsize=None)
def pixel_reader(display):
    """The connection to display that reads windows' pixels."""
    return xwire.XWire(display)


def screenshot(window):
    """What the window shows now, its client area only: read with GetImage over one connection
    kept for the display, which takes milliseconds where a screenshot tool's process takes a
    tenth of a second or more under load, so that a test polling the window sees a state that
    lasts a few hundred milliseconds (a race, Start disabled). A window that is not wholly on
    the screen, which GetImage refuses, is read by ImageMagick's import instead."""
    reader = pixel_reader(os.environ["DISPLAY"])
    width, height = reader.client_size(window)
    try:
        pixels = reader.pixels(window, (0, 0, width, height))
    except xwire.XError:
        return parse_ppm(run("import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"))
    rgb = bytearray(3 * width * height)
    rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
    return Picture(width, height, bytes(rgb))


def screenshot_when(program, what, accept, seconds=WAIT_SECONDS):
    """The first screenshot of the program's window that accept takes, within seconds."""

    def probe():
        picture = screenshot(program.window)
        return picture if accept(picture) else None

    return wait_until(what, probe, seconds)


def save_screenshot(target, path, crop=None):
    """Saves a PNG of a window (or of "root", cropped to (x, y, w, h))."""
    command = ["import", "-silent", "-window", str(target)]
    if crop:
        x, y, w, h = crop
        command += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    run(*command, path)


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
            found = subprocess.run(
                ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                 "--name", "^Korvenel$"],
                capture_output=True, text=True)
            ids = found.stdout.split()
            return int(ids[0]) if ids else None

        return wait_until("the Korvenel window to be mapped", find)

    @functools.cached_property
    def layout(self):
        """Where the window's controls are: the window's layout fitted to its client area."""
        info = window_info("-id", str(self.window))
        return window_layout.of_client((info["Width"], info["Height"]))

    def click(self, x, y):
        """Clicks at a point of the client area, with the real pointer."""
        run("xdotool", "mousemove", "--window", str(self.window), str(x), str(y),
            "click", "1")

    def key(self, name):
        """Presses a key on the focused window, as the keyboard would."""
        run("xdotool", "key", name)

    def wait_focused(self):
        """Waits until the window manager has given the window the keyboard focus."""
        wait_until("the window to have the focus",
                   lambda: run("xdotool", "getwindowfocus").split() == [str(self.window).encode()])

    def frame_extents(self):
        """Left, right, top and bottom widths of the window manager's frame."""
        return tuple(property_numbers(self.window, "_NET_FRAME_EXTENTS"))

    def frame_rect(self):
        info = window_info("-id", str(self.window))
        left, right, top, bottom = self.frame_extents()
        return (info["Absolute upper-left X"] - left, info["Absolute upper-left Y"] - top,
                info["Width"] + left + right, info["Height"] + top + bottom)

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
    run("xdotool", "mousemove", str(x + width - title // 2 - 2), str(y + title // 2),
        "click", "1")


def close_by_request(program):
    """A _NET_CLOSE_WINDOW request to the window manager, as a taskbar sends it."""
    run("wmctrl", "-i", "-c", hex(program.window))
