"""Starting a race with the Start button and waiting for its end."""

import os
import time

import xsession
from xsession import screenshot, screenshot_when, wait_until
from window_view import button_centre, button_state, consistent_panels, fresh_data, sorted_state


def wait_first_data(program, layout):
    """The data set the window shows once it is up."""
    picture = screenshot_when(program, "the first data set", lambda p: fresh_data(p, layout))
    return fresh_data(picture, layout)


def run_once(program, layout, shown, during=None):
    """Clicks Start with the panels showing shown and waits for the sorted end of the run.

    Start must be seen disabled first, and every picture from then on must hold only bars and
    frames; during, if given, is called once Start has been seen disabled. Returns the sorted
    values."""

    def run_ended(picture, state):
        result = sorted_state(picture, layout) if state == "enabled" else None
        return result if result not in (None, shown) else None

    def disabled_or_ended():
        # Only the button is looked at, so that the window is read every few milliseconds: a
        # full check of the panels takes tens of them, and a loaded machine's race may go by
        # in a few such polls.
        picture = screenshot(program.window)
        state = button_state(picture, layout)
        return state if state == "disabled" or run_ended(picture, state) else None

    def ended():
        picture = screenshot(program.window)
        if consistent_panels(picture, layout) is None:
            raise AssertionError("a panel shows something other than bars and frames")
        return run_ended(picture, button_state(picture, layout))

    program.click(*button_centre(layout))
    if wait_until("Start to be disabled", disabled_or_ended, interval=0.001) != "disabled":
        raise AssertionError("Start was never seen disabled during the run")
    if during:
        during()
    return wait_until("the run to end with sorted panels", ended)


def threads(program):
    """The program's threads: those it has when idle, and one more for each worker from its
    start until its end has been handled. Not under Wine, whose processes run the threads."""
    return len(os.listdir(f"/proc/{program.process.pid}/task"))


def idle_threads(program, layout):
    """Runs one race to its sorted end and returns the program's thread count afterwards, its
    idle count from then on: ThreadSanitizer starts a thread of its own beside the first
    worker, which stays."""
    run_once(program, layout, wait_first_data(program, layout))
    # The last worker's thread ends just after handing Start back: the count is taken once it
    # has kept still for a while.
    count = threads(program)
    while True:
        time.sleep(0.05)
        now = threads(program)
        if now == count:
            return count
        count = now


def wait_threads(program, accept, what):
    """Reads the thread count every millisecond until accept takes it; returns it. Finer than
    wait_until, since a phase of a race may last some 30 ms."""
    deadline = time.monotonic() + xsession.WAIT_SECONDS
    while True:
        count = threads(program)
        if accept(count):
            return count
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {xsession.WAIT_SECONDS} s waiting for {what}")
        time.sleep(0.001)


def start_workers(program, layout, idle):
    """Clicks Start and returns as soon as the workers run (the thread count above idle)."""
    program.click(*button_centre(layout))
    wait_threads(program, lambda n: n > idle, "the workers to start")
