#!/usr/bin/python3
"""A registry on the accessibility bus whose keystroke listener is slow or hung.

  key_registry.py never          owns org.a11y.atspi.Registry, answers Embed at once, lists one
                                 keystroke listener, and never answers NotifyListenersSync
  key_registry.py late SECONDS   the same, but answers each key (not taken) after SECONDS
Prints "owned" once the name is its own, "listeners" when asked for them and "key" for each key
offered."""
import sys

from gi.repository import Gio, GLib

from registry_bus import accessibility_bus, say

NODE = Gio.DBusNodeInfo.new_for_xml(
    "<node>"
    "<interface name='org.a11y.atspi.Socket'><method name='Embed'>"
    "<arg type='(so)' direction='in'/><arg type='(so)' direction='out'/></method></interface>"
    "<interface name='org.a11y.atspi.DeviceEventController'>"
    "<method name='GetKeystrokeListeners'><arg type='a(so)' direction='out'/></method>"
    "<method name='NotifyListenersSync'><arg type='(uinnisb)' direction='in'/><arg type='b' direction='out'/></method>"
    "</interface></node>")
ROOT = "/org/a11y/atspi/accessible/root"
CONTROLLER = "/org/a11y/atspi/registry/deviceeventcontroller"
held = []


def main(argv):
    mode = argv[1]
    seconds = float(argv[2]) if len(argv) > 2 else 0
    bus = accessibility_bus()

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Embed":
            invocation.return_value(GLib.Variant("((so))", ((bus.get_unique_name(), ROOT),)))
        elif method == "GetKeystrokeListeners":
            say("listeners")
            invocation.return_value(GLib.Variant("(a(so))", ([(bus.get_unique_name(), "/listener")],)))
        elif method == "NotifyListenersSync":
            say("key")
            held.append(invocation)
            if mode == "late":
                def answer(call=invocation):
                    call.return_value(GLib.Variant("(b)", (False,)))
                    return False
                GLib.timeout_add(int(seconds * 1000), answer)

    bus.register_object(ROOT, NODE.interfaces[0], on_call, None, None)
    bus.register_object(CONTROLLER, NODE.interfaces[1], on_call, None, None)
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", ("org.a11y.atspi.Registry", 4)), None, 0, -1).unpack()[0]
    if owned != 1:
        return 1
    say("owned")
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
