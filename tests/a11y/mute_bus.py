#!/usr/bin/python3
"""Owns org.a11y.Bus on the session bus and never answers a call to it: a hung launcher."""
import sys

from gi.repository import Gio, GLib

INTERFACE = Gio.DBusNodeInfo.new_for_xml(
    "<node><interface name='org.a11y.Bus'><method name='GetAddress'>"
    "<arg type='s' direction='out'/></method></interface></node>").interfaces[0]
held = []


def on_call(connection, sender, path, interface, method, parameters, invocation):
    held.append(invocation)  # kept, never answered


def on_bus(connection, name):
    connection.register_object("/org/a11y/bus", INTERFACE, on_call, None, None)


def on_name(connection, name):
    print("owned", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
sys.exit(0)
