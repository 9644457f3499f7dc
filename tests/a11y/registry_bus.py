"""What the tests' own registries share: their connection to the session's accessibility bus,
and their line-at-a-time output."""
from gi.repository import Gio, GLib


def say(text):
    print(text, flush=True)


def accessibility_bus():
    """A message-bus connection to the accessibility bus the session's org.a11y.Bus names."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), 0, -1).unpack()[0]
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
