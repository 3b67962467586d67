#!/usr/bin/env python3
"""The real program on an X server, driven and timed from outside as a window manager and a
user would, by a second client of the server (XConnection of tests/e2e/xsession.py, over
python-xlib). Prints "<name> <value>" lines for bench/report.py; times are in milliseconds.

    outside.py respond KORVENEL TRIALS       pings, keys, uncovers and closes, at random
                                             moments of each phase of races and when idle,
                                             until each has TRIALS samples in each
    outside.py memory KORVENEL               the peak resident memory after a race
    outside.py link KORVENEL RACES TRIALS    over a slow link (under with-xserver --delay MS):
                                             races against their floor, closes and uncovers

Where the window's controls are comes from the window's size: the row of the window fitted to
a density that has that size (tests/e2e/window_layout.py). Something that cannot be measured (the program does
not start, does not answer, or exits with an error) ends the script with a message.
"""

import gc
import os
import pathlib
import random
import select
import statistics
import subprocess
import sys
import time

# The end-to-end tests' modules, imported without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))

import window_layout  # noqa: E402
import sorts  # noqa: E402
from slow_link import read_counts  # noqa: E402
from window_view import BAR_COUNT, VALUE_LIMIT  # noqa: E402
from xsession import XConnection  # noqa: E402

TAB = 0xFF09  # the key symbol
POLL_SECONDS = 0.0001


class Failed(Exception):
    """A figure that cannot be measured."""


def now():
    return time.perf_counter()


def since_ms(moment):
    return (now() - moment) * 1e3


def poll_until(what, seconds, done):
    """Calls done every 0.1 ms until it holds; fails naming what after seconds."""
    deadline = now() + seconds
    while not done():
        if now() > deadline:
            raise Failed(f"timed out waiting for {what}")
        time.sleep(POLL_SECONDS)


def threads(pid):
    """The threads of a process, or -1 once it has gone."""
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except FileNotFoundError:
        return -1


def peak_kilobytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise Failed(f"no VmHWM for process {pid}")


def has_text(pixels):
    """Whether pixels (4 bytes each, blue first) hold a dark one: the text of a caption."""
    return any(max(pixels[i : i + 3]) < 0x80 for i in range(0, len(pixels), 4))


class Running:
    """One run of the program, started with this process's environment (DISPLAY replaced by
    display when one is given) and killed if it is left running. Made once the window is
    mapped and its first paint is complete."""

    def __init__(self, binary, wire, display=None):
        self.wire = wire
        env = dict(os.environ)
        if display:
            env["DISPLAY"] = display
        self.process = subprocess.Popen([binary], env=env)
        try:
            poll_until("the program's window", 20, self._find_window)
            self.layout = window_layout.of_client(wire.client_size(self.window))
            self.caption_rect = self.layout.label_zone(0)
            poll_until("the first paint", 20, self._painted)
            self.idle_threads = threads(self.process.pid)
        except BaseException:
            self.stop()
            raise

    def _find_window(self):
        if self.process.poll() is not None:
            raise Failed("the program ended before its window showed")
        for window in self.wire.numbers(self.wire.root, "_NET_CLIENT_LIST"):
            if self.wire.numbers(window, "_NET_WM_PID") == [self.process.pid]:
                self.window = window
                return True
        return False

    def _painted(self):
        """The first paint is complete once the caption shows and stays as it is."""
        first = self.caption()
        if not has_text(first):
            return False
        time.sleep(0.05)
        if self.caption() != first:
            return False
        self.idle_caption = first
        return True

    def caption(self):
        return self.wire.pixels(self.window, self.caption_rect)

    def bubble_bars(self):
        """The values the bubble sort's panel shows: the length of each bar."""
        x, y, width, _ = self.layout.panels[0]
        pixels = self.wire.pixels(self.window, (x, y, width, 2 * BAR_COUNT + 1))
        red = b"\x00\x00\xff"
        bars = []
        for bar in range(BAR_COUNT):
            row = (2 * bar + 1) * width * 4
            length = 0
            while length < width and pixels[row + 4 * length : row + 4 * length + 3] == red:
                length += 1
            bars.append(length)
        return bars

    def workers(self):
        """Threads beyond those of the program idle: one for each worker from its start until
        its end has been handled."""
        count = threads(self.process.pid)
        if count < 0:
            raise Failed("the program ended during a race")
        return count - self.idle_threads

    def start_race(self):
        """Clicks Start; returns the moment the workers were first seen."""
        self.wire.send_click(self.window, *self.layout.button_centre())
        poll_until("the race to start", 10, lambda: self.workers() > 0)
        return now()

    def await_end(self, seconds=60):
        """Waits for the race's end; returns ends, ends[k] the moment the running workers
        dropped to k."""
        ends = [None] * 3

        def ended():
            workers = self.workers()
            for k in range(max(workers, 0), 3):
                ends[k] = ends[k] or now()
            return workers <= 0

        poll_until("the race to end", seconds, ended)
        return ends

    def close(self, seconds=10):
        """Asks the window manager to close the window; the milliseconds until the process
        ended with code 0."""
        sent = now()
        self.wire.ask_window_manager_to_close(self.window)
        handle = os.pidfd_open(self.process.pid)
        try:
            ended = select.poll()
            ended.register(handle, select.POLLIN)
            if not ended.poll(seconds * 1e3):
                raise Failed(f"the program still ran {seconds} s after a close")
            milliseconds = since_ms(sent)
        finally:
            os.close(handle)
        code = self.process.wait()
        if code != 0:
            raise Failed(f"the program exited with code {code}")
        return milliseconds

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def print_figure(name, value):
    print(f"{name} {value:.6g}", flush=True)


def print_samples(name, samples):
    if not samples:
        raise Failed(f"{name}: no measurements")
    print_figure(f"{name}/median_ms", statistics.median(samples))
    print_figure(f"{name}/worst_ms", max(samples))
    print_figure(f"{name}/trials", len(samples))


# ---------------------------------------------------------------------------------------------
# Answers mid-race and idle
# ---------------------------------------------------------------------------------------------

STATES = ("3", "2", "1", "idle")


class Phases:
    """Where each phase of a race lies after the workers were first seen, from a few whole
    races: ends[k] is the median moment at which the running workers dropped to k."""

    def __init__(self, program, races):
        samples = [[], [], []]
        for _ in range(races):
            start = program.start_race()
            for k, end in enumerate(program.await_end()):
                samples[k].append((end - start) * 1e3)
        self.ends = [statistics.median(s) for s in samples]

    def length(self, workers):
        return self.ends[workers - 1] - (0 if workers == 3 else self.ends[workers])

    def moment(self, workers):
        """Milliseconds from the workers' start to a random moment inside the phase with
        workers running, away from its edges."""
        begin = 0 if workers == 3 else self.ends[workers]
        end = self.ends[workers - 1]
        margin = (end - begin) * 0.1
        return random.uniform(begin + margin, end - margin)


def run_trials(samples, trials, what, trial):
    """Runs trials until every state has as many samples, taking the states in turn so that
    idle and mid-race trials alternate in time. trial(state) is sent for a state and returns
    the state it found (None: the race had ended, nothing recorded) and its time."""
    for attempt in range(20 * trials * len(STATES) + 1):
        wanted = [s for s in STATES if len(samples.setdefault(s, [])) < trials]
        if not wanted:
            return
        for state in wanted:
            found, milliseconds = trial(state)
            if found is not None:
                samples[found].append(milliseconds)
    raise Failed(f"too few {what} trials met a phase of the race")


def found_state(workers):
    return str(workers) if workers > 0 else "idle"


def respond(binary, trials):
    wire = XConnection(os.environ["DISPLAY"])
    samples = {}
    stamp = 0

    def reach(program, phases, state):
        """A random moment of the phase of a race just started, or of the quiet after one."""
        if state == "idle":
            program.await_end()
            time.sleep(random.uniform(0.05, 0.15))
            return
        start = program.start_race()
        wait = start + phases.moment(int(state)) / 1e3 - now()
        if wait > 0:
            time.sleep(wait)

    with Running(binary, wire) as program:
        phases = Phases(program, 3)
        wire.keycode(TAB)  # asked for once, before any key is timed
        for k in (1, 2, 3):
            print_figure(f"x11/respond/phase_ms/{k}", phases.length(k))

        def ping():
            # Sent to the window as the window manager sends it, answered to the root window.
            nonlocal stamp
            stamp += 1
            sent = now()
            wire.send_ping(program.window, stamp)
            wire.await_pong(stamp, 10)
            return since_ms(sent)

        def key():
            # Tab pressed and released, then a ping: the program takes its events in order,
            # so the answer comes once the key has been handled.
            nonlocal stamp
            stamp += 1
            sent = now()
            wire.send_key(program.window, TAB, True)
            wire.send_key(program.window, TAB, False)
            wire.send_ping(program.window, stamp)
            wire.await_pong(stamp, 10)
            return since_ms(sent)

        x, y = wire.on_screen(program.window)
        cover = wire.cover((x, y) + program.layout.client)

        def expose():
            # The window covered whole and uncovered, until its first caption shows again.
            wire.map_window(cover)
            if program.caption() == program.idle_caption:
                raise Failed("the cover did not hide the window")
            sent = now()
            wire.unmap_window(cover)
            poll_until("an uncovered window to be repainted", 10,
                       lambda: program.caption() == program.idle_caption)
            return since_ms(sent)

        for name, action in (("ping", ping), ("key", key), ("expose", expose)):
            def trial(state, action=action):
                reach(program, phases, state)
                workers = program.workers()
                milliseconds = action()
                if state != "idle":
                    program.await_end()
                    # A race that had ended before its moment tells nothing about a race.
                    if workers <= 0:
                        return None, 0
                return found_state(workers), milliseconds

            run_trials(samples.setdefault(name, {}), trials, name, trial)
        wire.destroy_window(cover)
        program.close()

    def close_trial(state):
        # A close through the window manager, as a taskbar asks for it, until the process has
        # ended: one run of the program a trial.
        with Running(binary, wire) as program:
            if state == "idle":
                program.start_race()  # the quiet after a race, as above
            reach(program, phases, state)
            workers = program.workers()
            milliseconds = program.close()
        if state != "idle" and workers <= 0:
            return None, 0
        return found_state(workers), milliseconds

    run_trials(samples.setdefault("close", {}), trials, "close", close_trial)

    for name, states in samples.items():
        busy = []
        for state in STATES:
            print_samples(f"x11/respond/{name}/{state}", states[state])
            if state != "idle":
                busy += states[state]
        print_samples(f"x11/respond/{name}/busy", busy)


def memory(binary):
    """The peak resident memory once a race has run and its workers have ended."""
    wire = XConnection(os.environ["DISPLAY"])
    with Running(binary, wire) as program:
        program.start_race()
        program.await_end()
        print_figure("x11/korvenel_peak_kb", peak_kilobytes(program.process.pid))
        program.close()


# ---------------------------------------------------------------------------------------------
# Over a slow link
# ---------------------------------------------------------------------------------------------

# The pointer moves every 5 ms, as a mouse reports its motion, for at most 2 s.
LONGEST_MOTION_SECONDS = 2


class SlowLink:
    """The program started on the slow link (KORVENEL_LINK_DISPLAY), driven and watched on
    the server itself (KORVENEL_SERVER_DISPLAY), the bytes across the link read from its
    control socket (KORVENEL_LINK_CONTROL)."""

    def __init__(self, binary):
        names = ("KORVENEL_LINK_DISPLAY", "KORVENEL_SERVER_DISPLAY", "KORVENEL_LINK_CONTROL")
        missing = [name for name in names if not os.environ.get(name)]
        if missing:
            raise Failed(f"{missing[0]} is not set: run under with-xserver --delay")
        self.binary = binary
        self.link, server, self.control = (os.environ[name] for name in names)
        self.wire = XConnection(server)

    def start(self):
        return Running(self.binary, self.wire, self.link)

    def counts(self):
        """Bytes from the clients to the server and back, over all connections."""
        counts = read_counts(self.control)
        return counts.up, counts.down

    def settled(self, quiet_ms):
        """Waits until no byte has crossed the link for quiet_ms; returns the counts."""
        last, since = self.counts(), now()
        deadline = since + 30
        while since_ms(since) < quiet_ms:
            if now() > deadline:
                raise Failed("the link never fell quiet")
            time.sleep(0.005)
            counts = self.counts()
            if counts != last:
                last, since = counts, now()
        return last

    def uncover(self, program, area, quiet_ms):
        """Covers area of the client and uncovers it; returns the bytes the program sent for
        the repaint and the milliseconds until the area showed what it showed before."""
        wire = self.wire
        before = wire.pixels(program.window, area)
        x, y = wire.on_screen(program.window)
        cover = wire.cover((x + area[0], y + area[1]) + tuple(area[2:]))
        wire.map_window(cover)
        if wire.pixels(program.window, area) == before:
            raise Failed("the cover did not hide the window")
        up, _ = self.settled(quiet_ms)
        sent = now()
        wire.unmap_window(cover)
        poll_until("an uncovered area to be repainted", 30,
                   lambda: wire.pixels(program.window, area) == before)
        milliseconds = since_ms(sent)
        end_up, _ = self.settled(quiet_ms)
        wire.destroy_window(cover)
        return end_up - up, milliseconds


def small_cover_area(layout):
    """48 by 32 pixels over the left edge of the bubble sort's panel, bars and frame, and the
    window's background beside them."""
    x, y, _, _ = layout.panels[0]
    return x - 4, y + 36, 48, 32


def link(binary, races, trials):
    slow = SlowLink(binary)
    delay = os.environ.get("KORVENEL_LINK_DELAY_MS", "?")

    def figure(name, value):
        print_figure(f"link/{delay}/{name}", value)

    # The round trip is measured again just before each race, whose floor it makes: on a busy
    # machine the proxy's own time for a byte varies from minute to minute.
    through = XConnection(slow.link)
    round_trips = []

    def round_trip_now():
        samples = [through.round_trip() * 1e3 for _ in range(51)]
        round_trips.extend(samples)
        return statistics.median(samples)

    # Long enough for the program's last reply to come back and its next request to be seen.
    quiet_ms = max(100.0, 4 * round_trip_now())

    close_idle, close_race, close_motion = [], [], []
    race_ms, floors, ratios, exchanges = [], [], [], []
    uncovers = {"small": [], "whole": []}
    for race in range(races):
        with slow.start() as program:
            if race == 0:
                client = program.layout.client
                for _ in range(trials):
                    areas = (("small", small_cover_area(program.layout)),
                             ("whole", (0, 0) + client))
                    for name, area in areas:
                        uncovers[name].append(slow.uncover(program, area, quiet_ms))
            bars = program.bubble_bars()
            if any(v >= VALUE_LIMIT for v in bars):
                raise Failed("the bubble sort's panel does not show a data set")
            # The bubble sort makes the most exchanges of the three, one an inversion.
            most = len(sorts.bubble_exchanges(bars))
            floor = most * round_trip_now()
            clicked = now()
            program.start_race()
            ends = program.await_end(3 * floor / 1e3 + 30)
            milliseconds = (ends[0] - clicked) * 1e3
            race_ms.append(milliseconds)
            floors.append(floor)
            ratios.append(milliseconds / floor)
            exchanges.append(most)
            time.sleep(0.1)  # the quiet after a race
            close_idle.append(program.close(60))
    through.close()
    median_race = statistics.median(race_ms)
    motion_seconds = min(LONGEST_MOTION_SECONDS, median_race / 2e3)

    while len(close_idle) < trials:
        with slow.start() as program:
            close_idle.append(program.close(60))
    # A trial whose race ended before the close tells nothing about a race and is made again.
    for _ in range(3 * trials + 1):
        if len(close_motion) >= trials and len(close_race) >= trials:
            break
        for moving, samples in ((False, close_race), (True, close_motion)):
            if len(samples) >= trials:
                continue
            with slow.start() as program:
                program.start_race()
                if moving:
                    slow.wire.sweep_pointer(program.window, program.layout.client,
                                            motion_seconds)
                else:
                    time.sleep(min(200, median_race / 4) / 1e3)
                if program.workers() > 0:
                    samples.append(program.close(60))
    if len(close_motion) < trials or len(close_race) < trials:
        raise Failed("the races ended before their closes")

    figure("round_trip_ms", statistics.median(round_trips))
    figure("race_ms", median_race)
    figure("floor_ms", statistics.median(floors))
    figure("race_floor_ratio", statistics.median(ratios))
    figure("exchanges", statistics.median(exchanges))
    figure("races", len(race_ms))
    figure("close_idle_ms", statistics.median(close_idle))
    figure("close_race_ms", statistics.median(close_race))
    figure("close_motion_ms", statistics.median(close_motion))
    figure("close_trials", trials)
    figure("motion_s", motion_seconds)
    for name, samples in uncovers.items():
        figure(f"uncover_{name}_up_bytes", statistics.median(up for up, _ in samples))
        figure(f"uncover_{name}_ms", statistics.median(ms for _, ms in samples))


USAGE = ("usage: outside.py respond KORVENEL TRIALS | memory KORVENEL | "
         "link KORVENEL RACES TRIALS")


def main():
    args = sys.argv[1:]
    # No collector pauses in the middle of a timed answer: the script is short-lived.
    gc.disable()
    try:
        if len(args) == 3 and args[0] == "respond":
            respond(args[1], int(args[2]))
        elif len(args) == 2 and args[0] == "memory":
            memory(args[1])
        elif len(args) == 4 and args[0] == "link":
            link(args[1], int(args[2]), int(args[3]))
        else:
            sys.exit(USAGE)
    except (Failed, AssertionError) as failure:
        sys.exit(f"outside.py: {failure}")


if __name__ == "__main__":
    main()
