#!/usr/bin/env python3
"""Writes the benchmark report: every figure next to its baseline and their ratio.

    report.py RESULTS_DIR OUTPUT.md

RESULTS_DIR holds what scripts/bench collected: Google Benchmark JSON files (*.json), the
"<name> <value>" lines of korvenel_probe and bench/outside.py (*.txt) and machine.txt. The
table is printed as well. It reports figures only: what the program is held to is checked by
the tests.

Every figure of the table must have been measured in the run: a missing one (a file or a line
the run did not write) ends the report with a message naming it, and no output is written.
"""

import json
import math
import pathlib
import sys


class Missing(Exception):
    """A figure the run did not measure."""


class Figures(dict):
    """The run's figures by name; looking up one the run did not write raises Missing."""

    def __missing__(self, key):
        raise Missing(f"no figure {key!r} among the run's results")


def load(folder):
    figures = Figures()
    for path in sorted(folder.glob("*.json")):
        for run in json.loads(path.read_text())["benchmarks"]:
            if run.get("aggregate_name") != "median":
                continue
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[run["time_unit"]]
            name = run["run_name"].removesuffix("/real_time")
            figures[name] = run["real_time"] * scale  # microseconds
            if "sleeps" in run:
                figures[name + "#sleeps"] = run["sleeps"]
    for path in sorted(folder.glob("*.txt")):
        if path.name == "machine.txt":
            continue
        for line in path.read_text().splitlines():
            name, _, value = line.partition(" ")
            if value:
                figures[name] = float(value)
    return figures


def machine(folder):
    path = folder / "machine.txt"
    if not path.exists():
        raise Missing(f"{path} is missing")
    lines = path.read_text().splitlines()
    return dict(line.split(" ", 1) for line in lines if " " in line)


def number(value):
    if not math.isfinite(value):
        raise Missing(f"a figure is {value}")
    if abs(value) >= 100 or value == int(value):
        return f"{value:.0f}"
    return f"{value:.3g}"


def ratio_row(figures, label, program, baseline):
    """A figure against its baseline."""
    ours, bare = figures[program], figures[baseline]
    if bare <= 0:
        raise Missing(f"baseline {baseline!r} is {bare}")
    return [label, with_sleeps(figures, program), with_sleeps(figures, baseline),
            number(ours / bare)]


def with_sleeps(figures, key):
    """A time, with how often a thread slept for it when that was counted."""
    sleeps = figures.get(key + "#sleeps")
    text = number(figures[key])
    return f"{text} ({sleeps:.2f} sleeps)" if sleeps is not None else text


def rates_row(figures, display):
    rates = [figures[f"{display}/rate_per_s/{name}"] for name in ("bubble", "selection", "quick")]
    spread = figures[f"{display}/rate_spread/program"]
    worst = figures[f"{display}/rate_spread_worst/program"]
    bare = figures[f"{display}/rate_spread/bare"]
    bare_worst = figures[f"{display}/rate_spread_worst/bare"]
    text = " / ".join(number(rate) for rate in rates)
    turn = number(figures[f"{display}/exchanges_per_turn"])
    ours = f"{text} per s; spread {spread:.1%} (worst {worst:.1%}); {turn} exchanges a turn"
    theirs = f"spread {bare:.1%} (worst {bare_worst:.1%})"
    return [f"exchange rates while all three run (bubble / selection / quick), {display}",
            ours, theirs, "-"]


def response_row(figures, label, interaction):
    """The real program's answers mid-race (all phases, then each) next to its idle answers."""
    key = f"x11/respond/{interaction}"

    def samples(state):
        return (figures[f"{key}/{state}/median_ms"], figures[f"{key}/{state}/worst_ms"],
                figures[f"{key}/{state}/trials"])

    median, worst, trials = samples("busy")
    phases = [samples(state) for state in ("3", "2", "1")]
    idle_median, idle_worst, idle_trials = samples("idle")
    ours = (f"median {number(median)}, worst {number(worst)} of {number(trials)}; "
            f"with three / two / one workers running: worst "
            + " / ".join(number(p[1]) for p in phases) + " of "
            + " / ".join(number(p[2]) for p in phases))
    theirs = f"idle: median {number(idle_median)}, worst {number(idle_worst)} of {number(idle_trials)}"
    return [label, ours, theirs, "-"]


def phases_row(figures):
    lengths = [figures[f"x11/respond/phase_ms/{k}"] for k in ("3", "2", "1")]
    return ["phases of a race of the real korvenel under Xvfb: three / two / one workers running "
            "(ms, median of 3 races)", " / ".join(number(n) for n in lengths), "-", "-"]


def rows(figures, x11):
    """The table; with x11 false, without the rows measured on the X server."""
    # Each row is made only when it goes into the table, so that the X11 rows of a run without
    # an X server look up nothing.
    table = [
        (False, lambda: ratio_row(figures, "exchange round trip, in-memory display (us)",
                                  "headless/round_trip/program", "headless/round_trip/bare")),
        (True, lambda: ratio_row(figures, "exchange round trip, X11 (us); baseline: hand-off + 2 XPutImage + 1 XSync",
                                 "x11/round_trip/program", "x11/round_trip/bare")),
        (True, lambda: ratio_row(figures, "  for reference: bare hand-off alone, X11 run (us)",
                                 "x11/hand_off_only/bare", "x11/round_trip/bare")),
        (True, lambda: ratio_row(figures, "  for reference: hand-off + (XPutImage + XSync) per row (us)",
                                 "x11/round_trip_sync_each/bare", "x11/round_trip/bare")),
        (False, lambda: ratio_row(figures, "full paint of the window, in-memory (us); baseline: fill + present all",
                                  "headless/full_paint/program", "headless/full_paint/bare")),
        (True, lambda: ratio_row(figures, "full paint of the window, X11 (us); baseline: fill + XPutImage all + XSync",
                                 "x11/full_paint/program", "x11/full_paint/bare")),
        (False, lambda: ratio_row(figures, "race, Start to Start enabled, in-memory (ms); baseline: same exchanges, bare hand-off",
                                  "headless/race_ms/program", "headless/race_ms/bare")),
        (True, lambda: ratio_row(figures, "race, Start to Start enabled, X11 (ms); baseline: same exchanges, hand-off + put-and-sync",
                                 "x11/race_ms/program", "x11/race_ms/bare")),
        (False, lambda: rates_row(figures, "headless")),
        (True, lambda: rates_row(figures, "x11")),
        (False, lambda: ratio_row(figures, "start-up to first presented frame, in-memory (ms); baseline: bare process start",
                                  "headless/startup_ms/program", "headless/startup_ms/bare")),
        (True, lambda: ratio_row(figures, "start-up to first presented frame, X11 (ms); baseline: Xlib window mapped and filled",
                                 "x11/startup_ms/program", "x11/startup_ms/bare")),
        (True, lambda: ratio_row(figures, "exchange round trip, X11, with an accessibility bus (us); baseline: the same run's without",
                                 "x11_a11y/round_trip/program", "x11/round_trip/program")),
        (True, lambda: ratio_row(figures, "race, Start to Start enabled, X11, with an accessibility bus (ms); baseline: without",
                                 "x11_a11y/race_ms/program", "x11/race_ms/program")),
        (True, lambda: ratio_row(figures, "start-up to first presented frame, X11, with an accessibility bus (ms); baseline: without",
                                 "x11_a11y/startup_ms/program", "x11/startup_ms/program")),
        (True, lambda: phases_row(figures)),
        (True, lambda: response_row(figures, "_NET_WM_PING answered to the root window, real korvenel, "
                                    "mid-race (ms); baseline: the same, idle", "ping")),
        (True, lambda: response_row(figures, "Tab key press and release handled (a ping sent right behind "
                                    "them answered), real korvenel, mid-race (ms); baseline: the same, idle",
                                    "key")),
        (True, lambda: response_row(figures, "window covered whole and uncovered until its first caption is "
                                    "repainted, real korvenel, mid-race (ms); baseline: the same, idle", "expose")),
        (True, lambda: response_row(figures, "window-manager close (_NET_CLOSE_WINDOW) until the process "
                                    "has exited, real korvenel, mid-race (ms); baseline: the same, idle",
                                    "close")),
        (False, lambda: ratio_row(figures, "peak resident memory of a run with races, in-memory (kB); baseline: bare process",
                                  "headless/peak_kb/program", "headless/startup_peak_kb/bare")),
        (True, lambda: ratio_row(figures, "peak resident memory of a run with races, X11 (kB); baseline: bare Xlib window",
                                 "x11/peak_kb/program", "x11/startup_peak_kb/bare")),
        (True, lambda: ratio_row(figures, "peak resident memory, real korvenel after a race (kB); baseline: bare Xlib window",
                                 "x11/korvenel_peak_kb", "x11/startup_peak_kb/bare")),
    ]
    return [make() for on_x11, make in table if x11 or not on_x11]


def web_rows(figures):
    """The web page's rows, measured in headless Chromium (bench/web_bench.py)."""
    return [
        ratio_row(figures, "exchange round trip, web page, one worker running (us); baseline: "
                  "hand-off + relay to the browser's thread + 2 row copies, same page",
                  "web/round_trip/program", "web/round_trip/relay"),
        ratio_row(figures, "  for reference: bare hand-off between two workers, same page (us)",
                  "web/round_trip/bare", "web/round_trip/relay"),
        ratio_row(figures, "start-up to first frame, web page (ms from navigation); baseline: "
                  "korvenel.wasm arrived", "web/startup_ms/program", "web/startup_ms/bare"),
    ]


def counted(count, noun):
    return f"{number(count)} {noun}" + ("" if count == 1 else "s")


def link_rows(figures, delays):
    """The real program over slow links, a row for each delay."""
    table = []
    for delay in delays:
        def f(name):
            return figures[f"link/{delay}/{name}"]

        ratio = f("race_floor_ratio")
        table.append([
            delay, number(f("round_trip_ms")),
            f"{number(f('race_ms'))} ({counted(f('races'), 'race')})",
            f"{number(f('floor_ms'))} ({number(f('exchanges'))} x round trip)",
            f"{number(ratio)} ({number((f('race_ms') - f('floor_ms')) / f('round_trip_ms'))} round "
            f"trips more)",
            f"{number(f('close_idle_ms'))} / {number(f('close_race_ms'))} / "
            f"{number(f('close_motion_ms'))} ({number(f('motion_s'))} s of motion; "
            f"{counted(f('close_trials'), 'trial')})",
            f"{number(f('uncover_small_up_bytes'))} in {number(f('uncover_small_ms'))} ms",
            f"{number(f('uncover_whole_up_bytes'))} in {number(f('uncover_whole_ms'))} ms",
        ])
    return table


def link_markdown(table):
    header = ["delay added (ms)", "round trip (ms)", "race (ms)", "floor (ms)", "ratio",
              "close: idle / mid-race / after motion (ms)",
              "small uncover (48 x 32): bytes sent", "whole uncover: bytes sent"]
    lines = [
        "## Over a slow link",
        "",
        "The real program reaching its X server through tests/e2e/slow_link.py, which holds",
        "every byte for half the delay each way (scripts/with-xserver --delay), driven and",
        "watched by bench/outside.py link on the server itself. The round trip is one",
        "GetInputFocus through the link (median of 51 just before each race; the table gives",
        "the median of all of them); the race runs from the click on Start until the last",
        "worker has ended, and its floor is the exchanges of the bubble sort, which makes the",
        "most (the data set's inversions), times that race's round trip. Closes go",
        "to the window manager (_NET_CLOSE_WINDOW) and end with the process: idle, mid-race,",
        "and mid-race right after the pointer swept the window (a move every 5 ms; for at most",
        "half a race); medians. An uncover is a cover mapped over the idle window and",
        "unmapped: the bytes the program sent until the link fell quiet, and the time until",
        "the area showed again.",
        "",
        "| " + " | ".join(header) + " |", "|" + "---|" * len(header),
    ]
    lines += ["| " + " | ".join(row) + " |" for row in table]
    return "\n".join(lines) + "\n"


def markdown(table, host):
    header = ["figure", "program", "baseline", "ratio"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in table]
    about = [
        "# Benchmark results",
        "",
        "Written by scripts/bench; each figure was measured in the same run as its baseline.",
        "Round trips and paints are medians of seven interleaved Google Benchmark repetitions;",
        "races, start-up and spreads are medians over several runs. A round trip's sleeps are",
        "the times a thread of the process went to sleep for it (voluntary context switches):",
        "2 for the bare hand-off, one more for each wait on the X server.",
        "",
        "The real program's answers are timed from outside, by a second client of its X server",
        "(bench/outside.py respond): from sending a ping, a key, an uncover or a close until the",
        "answer comes back, the first caption shows again or the process has exited. Mid-race",
        "trials are sent at random moments of the three phases of races (three, two and one",
        "worker running, told apart by the program's threads at the moment of sending); the",
        "idle trials, each in the quiet after a race and alternating with the mid-race ones,",
        "are the baseline.",
        "",
        f"- Machine: {host.get('nproc', '?')} processors, {host.get('cpu', '?')}",
        f"- Kernel: {host.get('kernel', '?')}",
        f"- Compiler: {host.get('compiler', '?')}, Release build",
        f"- Load average when the run ended: {host.get('load', '?')}",
    ]
    if host.get("web") == "yes":
        about.append("- Web page: headless Chromium; its round trip is timed from the copies "
                     "into the canvas, its baselines run in the same page")
    else:
        about.append("- No emscripten or Chromium was found: the web page was not measured.")
    if host.get("x11") != "yes":
        about.append("- No X server script was found: the X11 figures were not measured and are "
                     "left out.")
    return "\n".join(about + [""] + lines) + "\n"


def main():
    folder, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    try:
        host = machine(folder)
        figures = load(folder)
        table = rows(figures, host.get("x11") == "yes")
        if host.get("web") == "yes":
            table += web_rows(figures)
        text = markdown(table, host)
        if host.get("x11") == "yes":
            text += "\n" + link_markdown(link_rows(figures, host.get("link_delays", "").split()))
    except Missing as missing:
        sys.exit(f"report.py: a figure was not measured: {missing}; see what the run printed "
                 f"and the files in {folder}")
    output.write_text(text)
    print(text, end="")


if __name__ == "__main__":
    main()
