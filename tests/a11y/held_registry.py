#!/usr/bin/python3
"""A registry on the accessibility bus that is slow to answer, as a loaded or hung one is.

  held_registry.py late SECONDS   owns org.a11y.atspi.Registry, holds each Embed and answers
                                  them all once SECONDS have passed; prints "embed" for each
                                  call, "answered" when it answers, and then the events it sees:
                                  "Window:Activate PATH", "StateChanged:focused PATH"
  held_registry.py mute SECONDS   owns it, answers nothing, and after SECONDS gives the name up
                                  (still connected, still holding the calls); prints "released"
Prints "owned" once the name is its own."""
import sys

from gi.repository import Gio, GLib

from registry_bus import accessibility_bus, say

INTERFACE = Gio.DBusNodeInfo.new_for_xml(
    "<node><interface name='org.a11y.atspi.Socket'><method name='Embed'>"
    "<arg type='(so)' direction='in'/><arg type='(so)' direction='out'/>"
    "</method></interface></node>").interfaces[0]
ROOT = "/org/a11y/atspi/accessible/root"
held = []


def main(argv):
    mode, seconds = argv[1], float(argv[2])
    bus = accessibility_bus()

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        held.append(invocation)
        say("embed")

    def on_event(connection, sender, path, interface, member, parameters):
        if interface == "org.a11y.atspi.Event.Window":
            say(f"Window:{member} {path}")
        elif interface == "org.a11y.atspi.Event.Object" and member == "StateChanged" and parameters[1] == 1:
            say(f"StateChanged:{parameters[0]} {path}")

    def answer():
        # Listening before the answer: the program's first events follow it at once. The round
        # trip has the bus hold the rule before the answer goes.
        bus.signal_subscribe(None, None, None, None, None, Gio.DBusSignalFlags.NONE, on_event)
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, None, 0, -1)
        for invocation in held:
            invocation.return_value(GLib.Variant("((so))", ((bus.get_unique_name(), ROOT),)))
        held.clear()
        say("answered")
        return False

    def release():
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                      GLib.Variant("(s)", ("org.a11y.atspi.Registry",)), None, 0, -1)
        say("released")
        return False

    bus.register_object(ROOT, INTERFACE, on_call, None, None)
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", ("org.a11y.atspi.Registry", 4)), None, 0, -1).unpack()[0]
    if owned != 1:
        return 1
    say("owned")
    GLib.timeout_add(int(seconds * 1000), answer if mode == "late" else release)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
