#!/usr/bin/env python3
"""The window as a screen reader sees it through AT-SPI: a private session bus and
accessibility bus (at-spi2-core's bus launcher, which names the bus on the root window, and its
registry), the program, and a pyatspi client (atspi_client.py). And the program without such a
bus, with one that starts after it, and with one killed mid-race: it runs and closes as ever."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import xsession
from xsession import (Korvenel, delete_property, property_strings, root_window, screenshot,
                      set_text_density, wait_until, window_rect)
from race import run_once, wait_first_data
from idle import voluntary_switches
from window_view import button_state, sorted_state

CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# The application's name: the program file's, as the window class has it.
APPLICATION = "korvenel"
# AT-SPI's paths and interfaces, for calls made straight to the program.
NODE = "/org/a11y/atspi/accessible/"
ACCESSIBLE = "org.a11y.atspi.Accessible"
APP = "org.a11y.atspi.Application"
COMPONENT = "org.a11y.atspi.Component"
ACTION = "org.a11y.atspi.Action"
CACHE = "org.a11y.atspi.Cache"
PROPERTIES = "org.freedesktop.DBus.Properties"


def pyatspi_python():
    """An interpreter that has Debian's pyatspi: this one, or the system's."""
    for python in (sys.executable, "/usr/bin/python3"):
        found = subprocess.run([python, "-c", "import pyatspi"], capture_output=True)
        if found.returncode == 0:
            return python
    raise AssertionError("no Python with pyatspi (python3-pyatspi)")


def root_bus_address():
    """The accessibility bus the launcher named on the root window, or None."""
    address = property_strings(root_window(), "AT_SPI_BUS")
    return address[0] if address else None


class AccessibilityBus:
    """A session bus of its own and, on it, at-spi2-core's accessibility bus, with their
    sockets in a folder of their own; the launcher puts the bus's address on the root window."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="korvenel-a11y-")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, HOME=self.folder)
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self.session = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session.stdout.readline().strip()
        self.launcher = subprocess.Popen(
            [LAUNCHER, "--launch-immediately", "--a11y=1", "--screen-reader=1"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        self.address = wait_until("the accessibility bus on the root window",
                                  lambda: root_bus_address())

    def client(self, *args):
        """Runs the pyatspi client and returns what it printed."""
        done = subprocess.run([pyatspi_python(), CLIENT, *args], capture_output=True, text=True,
                              env=self.env, timeout=90)
        if done.returncode != 0:
            raise AssertionError(f"the client failed: {done.stderr}")
        return json.loads(done.stdout.strip().splitlines()[-1])

    def kill(self):
        """Kills the accessibility bus and its launcher at once, as a crash would: the root
        window keeps naming a bus that is gone."""
        for pid in self.bus_processes():
            os.kill(pid, signal.SIGKILL)
        self.launcher.wait()

    def bus_processes(self):
        """The launcher and what it started (the bus, the registry through the bus)."""
        pids = [self.launcher.pid]
        for pid in list(pids):
            try:
                with open(f"/proc/{pid}/task/{pid}/children") as children:
                    pids += [int(child) for child in children.read().split()]
            except FileNotFoundError:
                pass
        return pids

    def close(self):
        if self.launcher.poll() is None:
            self.kill()
        self.session.kill()
        self.session.wait()
        self.session.stdout.close()
        delete_property(root_window(), "AT_SPI_BUS")
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def close_and_check(test, program):
    """Closes the window as a task bar would: the program ends, saying nothing. How soon is
    e2e_closing's and the bench's concern; here only that it ends, and cleanly."""
    xsession.close_by_request(program)
    test.assertEqual(program.wait_exit(time.monotonic(), xsession.WAIT_SECONDS), 0)
    test.assertEqual(program.output(), "")


def quiet_switches(program, seconds=1.5):
    """The times the main thread woke in a quiet of seconds."""
    before = voluntary_switches(program.process.pid)
    time.sleep(seconds)
    return voluntary_switches(program.process.pid) - before


# AT-SPI is the X desktops' accessibility interface; a Windows program is not on it.
NOT_WINE = xsession.not_under_wine("AT-SPI is the X desktops' accessibility interface")


class Accessibility(unittest.TestCase):
    def setUp(self):
        set_text_density(96)
        delete_property(root_window(), "AT_SPI_BUS")

    @NOT_WINE
    def test_screen_reader_reads_and_presses_start(self):
        with AccessibilityBus() as bus, Korvenel(env={"AT_SPI_BUS_ADDRESS": ""}) as program:
            layout = program.layout
            shown = wait_first_data(program, layout)
            program.wait_focused()
            seen = bus.client("describe", APPLICATION)
            self.assertEqual(seen["application"], {"role": "application", "name": APPLICATION})
            self.assertEqual(seen["frame"]["role"], "frame")
            self.assertEqual(seen["frame"]["name"], "Korvenel")
            self.assertIn("active", seen["frame"]["states"])
            origin = window_rect(program.window)[:2]
            captions = ["Bubble Sort", "Selection Sort", "Quick Sort"]
            by_role = {}
            for child in seen["children"]:
                by_role.setdefault(child["role"], []).append(child)
            self.assertEqual([c["name"] for c in by_role["label"]], captions)
            self.assertEqual([c["name"] for c in by_role["image"]], captions)
            for panel, (left, top, width, height) in zip(by_role["image"], layout.panels):
                self.assertEqual(panel["description"], "unsorted")
                self.assertEqual(panel["extents"],
                                 [left + origin[0], top + origin[1], width, height])
            (button,) = by_role["push button"]
            self.assertEqual(button["name"], "Start Sorting")
            self.assertEqual(button["actions"], ["click"])
            for state in ("enabled", "sensitive", "focusable", "focused", "showing", "visible"):
                self.assertIn(state, button["states"])
            self.assertEqual(layout.density, 96)
            x, y, width, height = layout.button
            self.assertEqual(button["extents"], [x + origin[0], y + origin[1], width, height])

            raced = bus.client("race", APPLICATION)
            self.assertEqual(raced["phase"], "done", raced["events"])
            of_button = [(e["type"].rpartition(":")[2], e["detail1"]) for e in raced["events"]
                         if e["role"] == "push button"]
            # Disabling the focused button gives the focus to the form; the end of the race
            # enables it, and Tab gives it the focus again.
            self.assertEqual([e for e in of_button if e[0] in ("enabled", "focused")],
                             [("focused", 0), ("enabled", 0), ("enabled", 1), ("focused", 1)])
            for caption in captions:
                described = [e["value"] for e in raced["events"]
                             if e["role"] == "image" and e["source"] == caption]
                self.assertEqual(described, ["sorting", "sorted"], caption)
            picture = screenshot(program.window)
            self.assertEqual(button_state(picture, layout), "enabled")
            self.assertNotIn(sorted_state(picture, layout), (None, shown))

            # The focus asked for through the component instead of Tab: refused for a label
            # and for the button while a race has it disabled, taken after it, and told once;
            # Space then races again.
            raced = bus.client("race", APPLICATION, "grab")
            self.assertEqual(raced["phase"], "done", raced["events"])
            self.assertEqual(raced["grabs"], {"label": False, "disabled": False, "button": True})
            of_button = [(e["type"].rpartition(":")[2], e["detail1"]) for e in raced["events"]
                         if e["role"] == "push button"]
            self.assertEqual([e for e in of_button if e[0] in ("enabled", "focused")],
                             [("focused", 0), ("enabled", 0), ("enabled", 1), ("focused", 1),
                              ("focused", 0), ("enabled", 0), ("enabled", 1)])
            # Idle with the bus there, the program sleeps as without it.
            self.assertEqual(quiet_switches(program), 0)
            close_and_check(self, program)

    @NOT_WINE
    def test_calls_past_the_model_are_refused_and_properties_read_as_atspi_has_them(self):
        """Calls pyatspi would not make, each refused with the error that names why; and the
        properties and the cache as they come over the bus, which pyatspi reads but does not
        show as they came."""
        def error(name):
            return {"error": f"org.freedesktop.DBus.Error.{name}"}

        root, window, button = NODE + "root", NODE + "0", NODE + "7"
        cases = [
            ((button, ACCESSIBLE, "GetRoleName", "", []), {"reply": ["push button"]}),
            ((NODE + "8", ACCESSIBLE, "GetRole", "", []), error("UnknownObject")),
            ((NODE + "x", ACCESSIBLE, "GetRole", "", []), error("UnknownObject")),
            (("/org/a11y/atspi/null", ACCESSIBLE, "GetRole", "", []), error("UnknownObject")),
            ((window, ACTION, "DoAction", "i", [0]), error("UnknownInterface")),
            ((root, COMPONENT, "GetExtents", "u", [0]), error("UnknownInterface")),
            ((button, "org.freedesktop.DBus.Introspectable", "Introspect", "", []),
             error("UnknownInterface")),
            ((window, ACCESSIBLE, "Undo", "", []), error("UnknownMethod")),
            ((window, None, "GetLocale", "", []), error("UnknownMethod")),
            (("/org/a11y/atspi/cache", CACHE, "GetTree", "", []), error("UnknownMethod")),
            ((root, PROPERTIES, "Get", "", []), error("UnknownMethod")),
            ((window, PROPERTIES, "Get", "ss", [APP, "Id"]), error("UnknownProperty")),
            ((root, PROPERTIES, "Get", "ss", [ACCESSIBLE, "Role"]), error("UnknownProperty")),
            ((root, PROPERTIES, "Set", "ssv", [APP, "ToolkitName", ["s", "x"]]),
             error("PropertyReadOnly")),
            ((root, PROPERTIES, "Set", "ssv", [APP, "Id", ["s", "x"]]),
             error("PropertyReadOnly")),
            ((button, PROPERTIES, "Set", "ssv", [APP, "Id", ["i", 5]]), error("UnknownMethod")),
            ((root, PROPERTIES, "Set", "ssv", [APP, "Id", ["i", 42]]), {"reply": []}),
            ((root, PROPERTIES, "GetAll", "s", [APP]),
             {"reply": [{"ToolkitName": "Korvenel", "Version": "1.0", "AtspiVersion": "2.1",
                         "Id": 42}]}),
            ((button, PROPERTIES, "Get", "ss", [ACCESSIBLE, "HelpText"]), {"reply": [""]}),
            ((button, PROPERTIES, "GetAll", "s", [ACTION]), {"reply": [{"NActions": 1}]}),
            ((window, PROPERTIES, "GetAll", "s", [ACTION]), {"reply": [{}]}),
        ]
        references = [
            (window, ACCESSIBLE, "GetChildAtIndex", "i", [99]),
            (window, ACCESSIBLE, "GetChildAtIndex", "i", [6]),
            (root, PROPERTIES, "Get", "ss", [ACCESSIBLE, "Parent"]),
            ("/org/a11y/atspi/cache", CACHE, "GetItems", "", []),
        ]
        with AccessibilityBus() as bus, Korvenel(env={"AT_SPI_BUS_ADDRESS": ""}) as program:
            wait_first_data(program, program.layout)
            table = [call for call, _ in cases] + references
            answers = bus.client("calls", APPLICATION, str(program.process.pid),
                                 json.dumps(table))
            for (call, expected), answer in zip(cases, answers):
                self.assertEqual(answer, expected, call)
            beyond, last, parent, cache = (a["reply"] for a in answers[len(cases):])
            self.assertEqual(beyond[0][1], "/org/a11y/atspi/null")
            self.assertEqual(last[0][1], button)
            self.assertEqual(parent[0], ["org.a11y.atspi.Registry", root])
            # The cache: the application, then the window, then its seven controls in order.
            items = cache[0]
            self.assertEqual([item[0][1] for item in items],
                             [root] + [NODE + str(i) for i in range(8)])
            self.assertEqual([item[7] for item in items], [75, 23] + [27] * 3 + [29] * 3 + [43])
            close_and_check(self, program)

    @NOT_WINE
    def test_without_a_bus_the_program_runs_as_ever(self):
        with Korvenel(env={"AT_SPI_BUS_ADDRESS": ""}) as program:
            layout = program.layout
            run_once(program, layout, wait_first_data(program, layout))
            self.assertEqual(quiet_switches(program), 0)
            close_and_check(self, program)

    @NOT_WINE
    def test_a_bus_started_later_finds_the_program(self):
        with Korvenel(env={"AT_SPI_BUS_ADDRESS": ""}) as program:
            wait_first_data(program, program.layout)
            with AccessibilityBus() as bus:
                seen = bus.client("describe", APPLICATION)
                self.assertEqual(seen["frame"]["name"], "Korvenel")
            close_and_check(self, program)

    @NOT_WINE
    def test_a_bus_killed_mid_race_leaves_the_race_to_end(self):
        with AccessibilityBus() as bus, Korvenel(env={"AT_SPI_BUS_ADDRESS": ""}) as program:
            layout = program.layout
            shown = wait_first_data(program, layout)
            bus.client("describe", APPLICATION)
            run_once(program, layout, shown, during=bus.kill)
            # A bus gone is let go: the program does not wake for it again.
            self.assertEqual(quiet_switches(program), 0)
            close_and_check(self, program)


if __name__ == "__main__":
    xsession.main()
