#!/usr/bin/python3
"""A dock's ear on the session bus that DBUS_SESSION_BUS_ADDRESS names: writes
one JSON line for each Update signal of com.canonical.Unity.LauncherEntry
from anyone ({"ready": true} once it listens), with the sender's object path,
the application URI and the properties."""

import json

from gi.repository import Gio, GLib

INTERFACE = "com.canonical.Unity.LauncherEntry"


def report(record):
    print(json.dumps(record, ensure_ascii=False), flush=True)


def on_update(connection, sender, path, interface, signal, parameters):
    app_uri, properties = parameters.unpack()
    report({"signal": signal, "path": path, "app_uri": app_uri, "properties": properties,
            "signature": parameters.get_type_string()})


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.signal_subscribe(None, INTERFACE, None, None, None, Gio.DBusSignalFlags.NONE, on_update)
# The bus handles a connection's messages in order: once this call is
# answered, the subscription above is in place.
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, None,
              Gio.DBusCallFlags.NONE, -1, None)
report({"ready": True})
GLib.MainLoop().run()
