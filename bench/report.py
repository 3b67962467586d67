#!/usr/bin/env python3
"""Writes the benchmark report: every figure next to its baseline, their ratio and the target.

    report.py RESULTS_DIR OUTPUT.md

RESULTS_DIR holds what scripts/bench collected: Google Benchmark JSON files (*.json), the
probe's "<name> <value>" lines (*.txt) and machine.txt. The table is printed as well.
"""

import json
import pathlib
import sys


def load(folder):
    figures = {}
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
    lines = (folder / "machine.txt").read_text().splitlines()
    return dict(line.split(" ", 1) for line in lines if " " in line)


def number(value):
    if value is None:
        return "n/a"
    if abs(value) >= 100 or value == int(value):
        return f"{value:.0f}"
    return f"{value:.3g}"


def ratio_row(figures, label, program, baseline, limit=None):
    """A figure against its baseline; met when the ratio is within limit."""
    ours, bare = figures.get(program), figures.get(baseline)
    ratio = ours / bare if ours is not None and bare else None
    target = f"ratio <= {limit}" if limit else "-"
    met = "-" if not limit or ratio is None else ("yes" if ratio <= limit else "**no**")
    return [label, with_sleeps(figures, program), with_sleeps(figures, baseline), number(ratio),
            target, met]


def with_sleeps(figures, key):
    """A time, with how often a thread slept for it when that was counted."""
    sleeps = figures.get(key + "#sleeps")
    text = number(figures.get(key))
    return f"{text} ({sleeps:.2f} sleeps)" if sleeps is not None else text


def zero_row(figures, label, key, baseline="0"):
    """A count that must be zero."""
    value = figures.get(key)
    met = "n/a" if value is None else ("yes" if value == 0 else "**no**")
    return [label, number(value), baseline, "-", "0", met]


def rates_row(figures, display):
    rates = [figures.get(f"{display}/rate_per_s/{name}") for name in ("bubble", "selection", "quick")]
    spread = figures.get(f"{display}/rate_spread/program")
    worst = figures.get(f"{display}/rate_spread_worst/program")
    bare = figures.get(f"{display}/rate_spread/bare")
    bare_worst = figures.get(f"{display}/rate_spread_worst/bare")
    if spread is None:
        return [f"exchange rates while all three run, {display}", "n/a", "n/a", "-", "", "n/a"]
    text = " / ".join(number(rate) for rate in rates)
    turn = number(figures.get(f"{display}/exchanges_per_turn"))
    ours = f"{text} per s; spread {spread:.1%} (worst {worst:.1%}); {turn} exchanges a turn"
    theirs = f"spread {bare:.1%} (worst {bare_worst:.1%})"
    met = "yes" if spread <= 0.10 else "**no**"
    return [f"exchange rates while all three run (bubble / selection / quick), {display}",
            ours, theirs, "-", "spread <= 10%", met]


def areas_row(figures, display):
    tall = figures.get(f"{display}/exchange_areas_taller_than_a_row")
    areas = figures.get(f"{display}/exchange_areas")
    if tall is None:
        return [f"presented areas on the exchange path, {display}", "n/a", "-", "-", "", "n/a"]
    return [f"presented areas on the exchange path taller than one row, {display}",
            f"{number(tall)} of {number(areas)}", "-", "-", "0",
            "yes" if tall == 0 else "**no**"]


def rows(figures):
    table = [
        ratio_row(figures, "exchange round trip, in-memory display (us)",
                  "headless/round_trip/program", "headless/round_trip/bare", 1.5),
        ratio_row(figures, "exchange round trip, X11 (us); baseline: hand-off + 2 XPutImage + 1 XSync",
                  "x11/round_trip/program", "x11/round_trip/bare", 1.5),
        ratio_row(figures, "  for reference: bare hand-off alone, X11 run (us)",
                  "x11/hand_off_only/bare", "x11/round_trip/bare"),
        ratio_row(figures, "  for reference: hand-off + (XPutImage + XSync) per row (us)",
                  "x11/round_trip_sync_each/bare", "x11/round_trip/bare"),
        ratio_row(figures, "full paint of the window, in-memory (us); baseline: fill + present all",
                  "headless/full_paint/program", "headless/full_paint/bare"),
        ratio_row(figures, "full paint of the window, X11 (us); baseline: fill + XPutImage all + XSync",
                  "x11/full_paint/program", "x11/full_paint/bare"),
        ratio_row(figures, "race, Start to Start enabled, in-memory (ms); baseline: same exchanges, bare hand-off",
                  "headless/race_ms/program", "headless/race_ms/bare"),
        ratio_row(figures, "race, Start to Start enabled, X11 (ms); baseline: same exchanges, hand-off + put-and-sync",
                  "x11/race_ms/program", "x11/race_ms/bare"),
        rates_row(figures, "headless"),
        rates_row(figures, "x11"),
        areas_row(figures, "headless"),
        areas_row(figures, "x11"),
        ratio_row(figures, "start-up to first presented frame, in-memory (ms); baseline: bare process start",
                  "headless/startup_ms/program", "headless/startup_ms/bare"),
        ratio_row(figures, "start-up to first presented frame, X11 (ms); baseline: Xlib window mapped and filled",
                  "x11/startup_ms/program", "x11/startup_ms/bare"),
        zero_row(figures, "idle 5 s after a race, in-memory: loop wake-ups", "headless/idle_wakeups"),
        zero_row(figures, "idle 5 s after a race, in-memory: main thread voluntary switches",
                 "headless/idle_switches"),
        zero_row(figures, "idle 5 s after a race, in-memory: CPU time (ms)", "headless/idle_cpu_ms"),
        zero_row(figures, "idle 5 s after a race, X11: loop wake-ups", "x11/idle_wakeups"),
        zero_row(figures, "idle 5 s after a race, X11: main thread voluntary switches",
                 "x11/idle_switches"),
        zero_row(figures, "idle 5 s after a race, X11: CPU time (ms)", "x11/idle_cpu_ms"),
        [
            "real korvenel under Xvfb: voluntary switches during the race a click started",
            number(figures.get("x11/korvenel_busy_switches")), "-", "-", "-", "-",
        ],
        zero_row(figures, "idle 5 s after a race, real korvenel under Xvfb: voluntary switches",
                 "x11/korvenel_idle_switches"),
        zero_row(figures, "idle 5 s after a race, real korvenel under Xvfb: CPU time (ms)",
                 "x11/korvenel_idle_cpu_ms"),
        ratio_row(figures, "peak resident memory of a run with races, in-memory (kB); baseline: bare process",
                  "headless/peak_kb/program", "headless/startup_peak_kb/bare"),
        ratio_row(figures, "peak resident memory of a run with races, X11 (kB); baseline: bare Xlib window",
                  "x11/peak_kb/program", "x11/startup_peak_kb/bare"),
        ratio_row(figures, "peak resident memory, real korvenel after a race (kB); baseline: bare Xlib window",
                  "x11/korvenel_peak_kb", "x11/startup_peak_kb/bare"),
    ]
    return table


def markdown(table, host):
    header = ["figure", "program", "baseline", "ratio", "target", "met"]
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
        f"- Machine: {host.get('nproc', '?')} processors, {host.get('cpu', '?')}",
        f"- Kernel: {host.get('kernel', '?')}",
        f"- Compiler: {host.get('compiler', '?')}, Release build",
        f"- Load average when the run ended: {host.get('load', '?')}",
    ]
    if host.get("x11") != "yes":
        about.append("- No X server script was found: the X11 figures are missing.")
    return "\n".join(about + [""] + lines) + "\n"


def main():
    folder, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    text = markdown(rows(load(folder)), machine(folder))
    output.write_text(text)
    print(text, end="")


if __name__ == "__main__":
    main()
