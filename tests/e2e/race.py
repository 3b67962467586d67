"""Starting a race with the Start button and waiting for its end."""

from xsession import screenshot, screenshot_when, wait_until
from window_view import button_centre, button_state, consistent_panels, fresh_data, sorted_state


def wait_first_data(program, layout):
    """The data set the window shows once it is up."""
    picture = screenshot_when(program, "the first data set", lambda p: fresh_data(p, layout))
    return fresh_data(picture, layout)


def run_once(program, layout, shown, during=None):
    """Clicks Start with the panels showing shown and waits for the sorted end of the run.

    Every picture on the way must hold only bars and frames, and Start must be seen
    disabled at least once; during, if given, is called the first time it is. Returns the
    sorted values."""
    seen_disabled = False

    def ended():
        nonlocal seen_disabled
        picture = screenshot(program.window)
        state = button_state(picture, layout)
        if state == "disabled" and not seen_disabled:
            seen_disabled = True
            if during:
                during()
        if consistent_panels(picture, layout) is None:
            raise AssertionError("a panel shows something other than bars and frames")
        result = sorted_state(picture, layout)
        return result if state == "enabled" and result not in (None, shown) else None

    program.click(*button_centre(layout))
    result = wait_until("the run to end with sorted panels", ended)
    if not seen_disabled:
        raise AssertionError("Start was never seen disabled during the run")
    return result
