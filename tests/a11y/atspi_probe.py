#!/usr/bin/python3
"""What a screen reader sees of Plotvane, through pyatspi, for the accessibility tests.

  atspi_probe.py wait SECONDS       waits for the application on the desktop; prints the ms taken
  atspi_probe.py tree screen|window prints one node a line: depth|role|name|x y w h|states|actions
  atspi_probe.py do NAME            runs action 0 of the first node called NAME; prints its result
  atspi_probe.py text               prints the text of the first label
  atspi_probe.py apps               prints the name of each application on the desktop
  atspi_probe.py focus SECONDS N    prints the names (or roles) of the first N nodes to gain the focus
  atspi_probe.py keys SECONDS NAME  listens for keys as a screen reader does, taking the key NAME
                                    for itself; prints each press it is offered, until NAME
Exit status 3 when the application is not on the desktop."""
import sys
import time

import pyatspi
from gi.repository import GLib


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Plotvane":
            return app
    return None


def nodes(node, depth=0):
    yield depth, node
    for child in node:
        if child is not None:
            yield from nodes(child, depth + 1)


def describe(depth, node, coords):
    role = node.getRoleName()
    extents = ""
    if role != "application":
        e = node.queryComponent().getExtents(coords)
        extents = f"{e.x} {e.y} {e.width} {e.height}"
    states = ",".join(sorted(pyatspi.stateToString(s) for s in node.getState().getStates()))
    actions = ""
    try:
        action = node.queryAction()
        actions = ",".join(action.getName(i) for i in range(action.nActions))
    except NotImplementedError:
        pass
    return f"{depth}|{role}|{node.name}|{extents}|{states}|{actions}"


def main(argv):
    command = argv[1]
    if command == "wait":
        start = time.monotonic()
        while time.monotonic() - start < float(argv[2]):
            if application() is not None:
                print(round((time.monotonic() - start) * 1000))
                return 0
            time.sleep(0.005)
        return 3
    if command == "focus":  # listens from before the application comes
        wanted = int(argv[3])
        seen = []
        loop = GLib.MainLoop()

        def on_event(event):
            if event.detail1 == 1:
                # A node without a name, as the drawing area, by its role.
                name = event.source.name or event.source.getRoleName()
                seen.append(name)
                print(name, flush=True)
                if len(seen) >= wanted:
                    loop.quit()

        pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused")
        print("listening", flush=True)
        GLib.timeout_add(int(float(argv[2]) * 1000), loop.quit)
        loop.run()
        return 0 if len(seen) >= wanted else 5
    if command == "keys":
        taken = argv[3]
        loop = GLib.MainLoop()

        def on_key(event):
            if event.type != pyatspi.KEY_PRESSED_EVENT:
                return event.event_string == taken
            print(event.event_string, flush=True)
            if event.event_string == taken:
                GLib.timeout_add(300, loop.quit)
                return True
            return False

        pyatspi.Registry.registerKeystrokeListener(on_key, mask=pyatspi.allModifiers(),
                                                   kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                                   synchronous=True, preemptive=True)
        print("listening", flush=True)
        GLib.timeout_add(int(float(argv[2]) * 1000), loop.quit)
        loop.run()
        return 0
    if command == "apps":
        for app in pyatspi.Registry.getDesktop(0):
            print(app.name if app is not None else "")
        return 0
    app = application()
    if app is None:
        return 3
    if command == "tree":
        coords = pyatspi.DESKTOP_COORDS if argv[2] == "screen" else pyatspi.WINDOW_COORDS
        for depth, node in nodes(app):
            print(describe(depth, node, coords))
    elif command == "do":
        for _, node in nodes(app):
            if node.name == argv[2]:
                print(node.queryAction().doAction(0))
                return 0
        return 4
    elif command == "text":
        for _, node in nodes(app):
            if node.getRoleName() == "label":
                text = node.queryText()
                print(text.getText(0, text.characterCount))
                return 0
        return 4
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
