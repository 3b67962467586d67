"""A screen reader's client of the accessibility bus, through pyatspi (as Orca reads it), run as a
process of its own by accessibility.py, which reads the one line of JSON it prints.

    atspi_client.py describe NAME    the application NAME's frame and its children
    atspi_client.py race NAME        presses Start through its action, then Tab on the keyboard,
                                     and reports the events seen meanwhile

Waits are bounded; a wait that runs out exits 1 naming what did not happen."""

import json
import subprocess
import sys

from gi.repository import GLib

import pyatspi

WAIT_SECONDS = 30


def find_application(name):
    """The application named name on the desktop, waiting for it to register."""
    found = {}

    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                found["app"] = app
                return True
        return False

    context = GLib.MainContext.default()
    deadline = GLib.get_monotonic_time() + WAIT_SECONDS * 1_000_000
    while not look():
        if GLib.get_monotonic_time() > deadline:
            sys.exit(f"no application named {name!r} registered")
        GLib.usleep(50_000)
        while context.pending():
            context.iteration(False)
    return found["app"]


def states(node):
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def describe_node(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    described = {"role": node.getRoleName(), "name": node.name,
                 "description": node.description, "states": states(node),
                 "extents": [extents.x, extents.y, extents.width, extents.height]}
    try:
        action = node.queryAction()
    except NotImplementedError:
        action = None
    if action is not None:
        described["actions"] = [action.getName(i) for i in range(action.nActions)]
    return described


def frame_of(app):
    if app.childCount != 1:
        sys.exit(f"the application has {app.childCount} children, not its one frame")
    return app.getChildAtIndex(0)


def describe(name):
    app = find_application(name)
    frame = frame_of(app)
    return {"application": {"role": app.getRoleName(), "name": app.name},
            "frame": {"role": frame.getRoleName(), "name": frame.name, "states": states(frame)},
            "children": [describe_node(child) for child in frame]}


def race(name):
    """Presses Start through its action and records the events of the frame's nodes until it
    is enabled again; then presses Tab and waits for the button's focus."""
    app = find_application(name)
    frame = frame_of(app)
    button = next(c for c in frame if c.getRoleName() == "push button")
    events = []
    phase = {"name": "race"}

    def on_event(event):
        source = event.source
        events.append({"type": event.type, "detail1": event.detail1,
                       "source": source.name if source is not None else None,
                       "role": source.getRoleName() if source is not None else None,
                       "value": event.any_data if isinstance(event.any_data, str) else None})
        if source is None or source.getRoleName() != "push button":
            return
        if (phase["name"] == "race" and event.type == "object:state-changed:enabled"
                and event.detail1 == 1):
            phase["name"] = "tab"
            subprocess.run(["xdotool", "key", "Tab"], check=True)
        elif (phase["name"] == "tab" and event.type == "object:state-changed:focused"
              and event.detail1 == 1):
            phase["name"] = "done"
            pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    def press():
        button.queryAction().doAction(0)
        return False

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed",
                                           "object:property-change:accessible-description")
    GLib.idle_add(press)
    GLib.timeout_add_seconds(WAIT_SECONDS, give_up)
    pyatspi.Registry.start()
    return {"phase": phase["name"], "events": events}


def main():
    command, name = sys.argv[1:3]
    result = describe(name) if command == "describe" else race(name)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
