"""The Korvenel page in headless Chromium and Firefox: serving it, opening it, reading its
window and racing.

The window's picture is read with tests/e2e/window_view.py, as on the desktop: the page draws
the window at 96 pixels per inch (devicePixelRatio 1), where its layout is the desktop's.
Every test script takes the folder to serve (build-web/, or the unpacked package) on its
command line, and runs each of its test cases once in each engine (ENGINES; --engine NAME or
KORVENEL_WEB_ENGINES=NAME,... takes fewer): WindowTest's cases in Firefox are
WindowTest_firefox's.
"""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import window_layout  # noqa: E402
import window_view  # noqa: E402
from window_view import button_centre, button_state, consistent_panels  # noqa: E402
from window_view import fresh_data, sorted_state  # noqa: E402

import browser  # noqa: E402
from browser import Browser, wait_until  # noqa: E402

LAYOUT = window_layout.at_density(96)
CANVAS = "#korvenel-window"
CAPTION = "Korvenel"

# The folder the scripts serve, from the command line.
SERVED = None


class Server:
    """A web server for a folder, on a free port of 127.0.0.1, until stop(). The command is
    scripts/serve-web by default; plain=True takes Python's own http.server instead, which sends
    no headers of its own, as a static host that cannot be told to does."""

    def __init__(self, folder, plain=False):
        if plain:
            command = [sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1",
                       "--directory", folder, "0"]
        else:
            command = [sys.executable, "-u", os.path.join(ROOT, "scripts", "serve-web"), folder,
                       "--port", "0"]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        # "serving DIR at http://127.0.0.1:PORT/", or http.server's
        # "Serving HTTP on 127.0.0.1 port PORT (http://127.0.0.1:PORT/) ..."
        start = line.find("http://")
        if start < 0:
            self.stop()
            raise AssertionError(f"the server printed no address: {line!r}")
        self.url = line[start:].split()[0].rstrip(")")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


# Page script that records every copy into the window's canvas (putImageData) while
# korvenelCopies.active is set: how many copies touched each panel, and, after each run of
# copies (at the end of the task that made them, before the browser can show anything), each
# touched panel's bar lengths with the count of copies that had touched it by then. With
# korvenelCopies.slowMs set, each copy takes that long more. With korvenelCopies.timesOnly
# set, it records instead the time of each copy that touched each panel (performance.now(),
# in ms) and reads nothing back.
COPY_RECORDER = """(() => {
  const panels = %(panels)s, bars = %(bars)d;
  const log = {active: false, slowMs: 0, timesOnly: false, touched: [0, 0, 0], states: [],
               times: [[], [], []], first: null};
  window.korvenelCopies = log;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let due = null;
  const read = (context, which) => {
    for (const i of which) {
      const [left, top, width] = panels[i];
      const d = context.getImageData(left, top, width, 2 * bars + 1).data;
      const lengths = [];
      for (let b = 0; b < bars; ++b) {
        const row = (2 * b + 1) * width * 4;
        let n = 0;
        while (n < width && d[row + 4 * n] === 255 && d[row + 4 * n + 1] === 0 &&
               d[row + 4 * n + 2] === 0)
          ++n;
        lengths.push(n);
      }
      log.states.push([i, log.touched[i], lengths]);
    }
  };
  CanvasRenderingContext2D.prototype.putImageData = function(image, x, y) {
    put.apply(this, arguments);
    if (this.canvas.id !== '%(canvas)s') return;
    if (log.first === null) log.first = performance.now();
    if (!log.active) return;
    if (log.timesOnly) {
      const now = performance.now();
      panels.forEach((p, i) => {
        if (x < p[0] + p[2] && x + image.width > p[0] && y < p[1] + p[3] &&
            y + image.height > p[1])
          log.times[i].push(now);
      });
      return;
    }
    if (!due) {
      due = new Set();
      const context = this, which = due;
      queueMicrotask(() => { due = null; read(context, which); });
    }
    panels.forEach((p, i) => {
      if (x < p[0] + p[2] && x + image.width > p[0] && y < p[1] + p[3] &&
          y + image.height > p[1]) {
        ++log.touched[i];
        due.add(i);
      }
    });
    const until = performance.now() + log.slowMs;
    while (performance.now() < until) {}
  };
})();""" % {"panels": [list(panel) for panel in LAYOUT.panels],
            "bars": window_view.BAR_COUNT, "canvas": CANVAS[1:]}


class KorvenelPage:
    """The page open in a browser of its own: the engine's, at device_scale device pixels a
    CSS pixel, with the script before_load run before each document's own."""

    def __init__(self, url, browser=None, before_load=None, engine="chromium", device_scale=1.0):
        self.browser = browser or Browser(engine, device_scale=device_scale)
        if before_load:
            self.browser.add_script_on_new_document(before_load)
        self.browser.navigate(url)

    def picture(self):
        return self.browser.canvas_picture(CANVAS)

    def picture_when(self, what, accept, seconds=None):
        """The first picture accept takes, and what it returned: (picture, value)."""

        def probe():
            picture = self.picture()
            value = accept(picture) if picture is not None else None
            return (picture, value) if value is not None else None

        return wait_until(what, probe, *(() if seconds is None else (seconds,)))

    def wait_first_data(self):
        """The data set the window shows once it is up."""
        return self.picture_when("the first data set", lambda p: fresh_data(p, LAYOUT))[1]

    def click_start(self):
        self.browser.click_canvas(*button_centre(LAYOUT), CANVAS)

    def run_once(self, shown, start=None):
        """Starts a race (start(), a click on Start by default) with the panels showing shown
        and waits for its sorted end. Every picture on the way must hold only bars and frames,
        and Start must be seen disabled at least once. Returns the sorted values."""
        seen_disabled = False

        def ended(picture):
            nonlocal seen_disabled
            state = button_state(picture, LAYOUT)
            seen_disabled = seen_disabled or state == "disabled"
            if consistent_panels(picture, LAYOUT) is None:
                raise AssertionError("a panel shows something other than bars and frames")
            result = sorted_state(picture, LAYOUT)
            return result if state == "enabled" and result not in (None, shown) else None

        (start or self.click_start)()
        result = self.picture_when("the race to end with sorted panels", ended)[1]
        if not seen_disabled:
            raise AssertionError("Start was never seen disabled during the race")
        return result

    def record_copies(self, slow_ms=0, times_only=False):
        """From now on, records the copies into the canvas (the page must have been opened
        with COPY_RECORDER), each slowed by slow_ms, or only their times."""
        self.browser.evaluate(f"Object.assign(korvenelCopies, {{active: true, slowMs: {slow_ms}, "
                              f"timesOnly: {str(times_only).lower()}, touched: [0, 0, 0], "
                              "states: [], times: [[], [], []]})")

    def recorded_copies(self):
        """The copies recorded since record_copies: (copies that touched each panel, [(panel,
        copies that had touched it, bar lengths)] after each run of copies)."""
        log = self.browser.evaluate("korvenelCopies")
        return log["touched"], [tuple(s) for s in log["states"]]

    def close(self):
        self.browser.close()


class PageTest(unittest.TestCase):
    """A test case with the page served from SERVED for the whole script and a fresh browser of
    the test run's engine for each test, whose console must stay free of errors and exceptions.
    main() makes one class of each for every engine."""

    plain_server = False
    engine = "chromium"

    @classmethod
    def setUpClass(cls):
        cls.server = Server(SERVED, plain=cls.plain_server)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def open_page(self, before_load=None, path="", device_scale=1.0):
        """The page at path of the server, in a browser of the run's engine at device_scale,
        with before_load run before the page's scripts."""
        page = KorvenelPage(self.server.url + path, before_load=before_load, engine=self.engine,
                            device_scale=device_scale)
        self.addCleanup(page.close)
        self.addCleanup(self.assert_quiet_console, page.browser)
        return page

    def assert_quiet_console(self, browser):
        browser.pump(0.1)
        self.assertEqual(browser.exceptions, [], f"the page threw in {browser.engine}")
        self.assertEqual(browser.console_errors, [], f"the page reported errors in {browser.engine}")


def engines():
    """The engines the run takes: KORVENEL_WEB_ENGINES's (comma-separated), else all."""
    named = [e for e in os.environ.get("KORVENEL_WEB_ENGINES", "").split(",") if e]
    for engine in named:
        if engine not in browser.ENGINES:
            sys.exit(f"no such engine: {engine} (one of {', '.join(browser.ENGINES)})")
    return named or list(browser.ENGINES)


def per_engine(namespace):
    """Replaces every PageTest class defined in namespace (a module's globals) by one class for
    each engine of the run, NAME_ENGINE, whose engine is that one."""
    for name, value in list(namespace.items()):
        if (isinstance(value, type) and issubclass(value, PageTest) and value is not PageTest
                and value.__module__ == namespace["__name__"]):
            del namespace[name]
            for engine in engines():
                namespace[f"{name}_{engine}"] = type(f"{name}_{engine}", (value,),
                                                     {"engine": engine,
                                                      "__module__": value.__module__})


def run_tests(argv):
    """Runs the __main__ script's test cases (all, or those argv names) in each engine; exits
    with unittest's status. --engine NAME in argv takes that engine only."""
    if "--engine" in argv:
        at = argv.index("--engine")
        os.environ["KORVENEL_WEB_ENGINES"] = argv[at + 1]
        argv = argv[:at] + argv[at + 2 :]
    per_engine(sys.modules["__main__"].__dict__)
    unittest.main(module="__main__", argv=sys.argv[:1] + argv, verbosity=2)


def main():
    """Runs a script's test cases (all, or those named after the folder) against the folder
    named on its command line, in each engine (--engine NAME after the folder: that one)."""
    global SERVED
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit(f"usage: {sys.argv[0]} FOLDER-TO-SERVE [--engine NAME] [TEST...]")
    SERVED = os.path.abspath(sys.argv[1])
    run_tests(sys.argv[2:])
