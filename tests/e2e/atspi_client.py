"""A screen reader's client of the accessibility bus, through pyatspi (as Orca reads it), run as a
process of its own by accessibility.py, which reads the one line of JSON it prints.

    atspi_client.py describe NAME    the application NAME's frame and its children
    atspi_client.py race NAME [grab] presses Start through its action, then Tab on the keyboard,
                                     and reports the events seen meanwhile; with grab, gives
                                     Start the focus through its component instead of Tab and
                                     presses Space on the keyboard for a second race
    atspi_client.py calls NAME PID CALLS
                                     sends each of CALLS (JSON) straight to process PID's
                                     connection to the bus and reports each answer

Waits are bounded; a wait that runs out exits 1 naming what did not happen."""

import json
import sys

from gi.repository import Gio, GLib

import pyatspi

import xsession

# How long it waits for the program's answers and events, as the end-to-end scripts do.
WAIT_SECONDS = xsession.WAIT_SECONDS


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


def race(name, grab=False):
    """Presses Start through its action and records the events of the frame's nodes until it
    is enabled again; then presses Tab and waits for the button's focus. With grab, asks for
    the focus of a label, of the disabled button mid-race and of the button after the race
    (their answers in grabs) instead of Tab, then presses Space and waits for that race's end."""
    app = find_application(name)
    frame = frame_of(app)
    button = next(c for c in frame if c.getRoleName() == "push button")
    label = next(c for c in frame if c.getRoleName() == "label")
    events = []
    grabs = {}
    phase = {"name": "race"}

    def grab_focus(what, node):
        grabs[what] = bool(node.queryComponent().grabFocus())

    def on_event(event):
        source = event.source
        events.append({"type": event.type, "detail1": event.detail1,
                       "source": source.name if source is not None else None,
                       "role": source.getRoleName() if source is not None else None,
                       "value": event.any_data if isinstance(event.any_data, str) else None})
        if source is None or source.getRoleName() != "push button":
            return
        enabled = event.type == "object:state-changed:enabled"
        if grab and phase["name"] == "race" and enabled and event.detail1 == 0:
            grab_focus("disabled", button)
        elif phase["name"] == "race" and enabled and event.detail1 == 1:
            phase["name"] = "tab"
            if grab:
                grab_focus("button", button)
            else:
                xsession.press_keys("Tab")
        elif (phase["name"] == "tab" and event.type == "object:state-changed:focused"
              and event.detail1 == 1):
            if grab:
                phase["name"] = "space"
                xsession.press_keys("space")
            else:
                phase["name"] = "done"
                pyatspi.Registry.stop()
        elif phase["name"] == "space" and enabled and event.detail1 == 1:
            phase["name"] = "done"
            pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    def press():
        if grab:
            grab_focus("label", label)
        button.queryAction().doAction(0)
        return False

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed",
                                           "object:property-change:accessible-description")
    GLib.idle_add(press)
    GLib.timeout_add_seconds(WAIT_SECONDS, give_up)
    pyatspi.Registry.start()
    return {"phase": phase["name"], "events": events, "grabs": grabs}


def bus_name_of(bus, pid):
    """The name on bus of process pid's connection."""
    def ask(member, *args):
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", member,
                             GLib.Variant("(s)", args) if args else None, None,
                             Gio.DBusCallFlags.NONE, WAIT_SECONDS * 1000, None).unpack()[0]
    for name in ask("ListNames"):
        if name.startswith(":") and ask("GetConnectionUnixProcessID", name) == pid:
            return name
    sys.exit(f"process {pid} is not on the accessibility bus")


def arguments(signature, values):
    """The body of a call: values of the one-letter types of signature, a variant given as
    [its type, its value]."""
    return GLib.Variant(f"({signature})", tuple(
        GLib.Variant(*value) if kind == "v" else value for kind, value in zip(signature, values)))


def calls(name, pid, table):
    """Sends each call of table ([path, interface, member, signature, arguments]) to process
    pid, the application name, as a client of its own making (not pyatspi's, which would
    interpret the answers); each answer is {"error": name} or {"reply": [values]}."""
    find_application(name)
    address = xsession.property_strings(xsession.root_window(), "AT_SPI_BUS")[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    target = bus_name_of(bus, pid)
    answers = []
    for path, interface, member, signature, values in table:
        message = Gio.DBusMessage.new_method_call(target, path, interface, member)
        if signature:
            message.set_body(arguments(signature, values))
        reply, _ = bus.send_message_with_reply_sync(message, Gio.DBusSendMessageFlags.NONE,
                                                    WAIT_SECONDS * 1000, None)
        if reply.get_message_type() == Gio.DBusMessageType.ERROR:
            answers.append({"error": reply.get_error_name()})
        else:
            body = reply.get_body()
            answers.append({"reply": list(body.unpack()) if body is not None else []})
    return answers


def main():
    command, name = sys.argv[1:3]
    if command == "calls":
        result = calls(name, int(sys.argv[3]), json.loads(sys.argv[4]))
    else:
        result = describe(name) if command == "describe" else race(name, "grab" in sys.argv[3:])
    print(json.dumps(result))


if __name__ == "__main__":
    main()
