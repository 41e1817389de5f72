#!/usr/bin/python3
"""Stand-ins for the desktop's sleep and appearance services on the bus that
DBUS_SESSION_BUS_ADDRESS names (the tests hand the same private bus to the
app as its system bus too): logind's Manager, which announces sleep and
wake (PrepareForSleep), and the settings portal's color-scheme, read with
Read or ReadOne and announced with SettingChanged. Started with
--color-scheme=N, the portal answers N; with --no-portal, there is none.
Writes {"ready": true} once it owns its names, then one JSON line for each
call it gets; reads one JSON command a line: {"sleep": true|false} sends
PrepareForSleep, {"color_scheme": N} changes the value and announces it."""

import json
import sys

from gi.repository import Gio, GLib

LOGIN = """<node><interface name="org.freedesktop.login1.Manager">
  <signal name="PrepareForSleep"><arg type="b"/></signal>
</interface></node>"""
PORTAL = """<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""
LOGIN_PATH, PORTAL_PATH = "/org/freedesktop/login1", "/org/freedesktop/portal/desktop"

args = sys.argv[1:]
state = {"scheme": 0, "owned": set()}
for arg in args:
    if arg.startswith("--color-scheme="):
        state["scheme"] = int(arg.split("=", 1)[1])
portal = "--no-portal" not in args
names = ["org.freedesktop.login1"] + (["org.freedesktop.portal.Desktop"] if portal else [])


def report(record):
    print(json.dumps(record), flush=True)


def on_portal_call(connection, sender, path, interface, method, parameters, invocation):
    space, key = parameters.unpack()
    report({"call": method, "namespace": space, "key": key})
    if (space, key) != ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
        return
    value = GLib.Variant("u", state["scheme"])
    # The older Read wraps the value in one more variant.
    invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value) if method == "Read" else value,)))


def on_command(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    command = json.loads(line)
    connection = state["connection"]
    if "sleep" in command:
        connection.emit_signal(None, LOGIN_PATH, "org.freedesktop.login1.Manager", "PrepareForSleep",
                               GLib.Variant("(b)", (command["sleep"],)))
    if "color_scheme" in command:
        state["scheme"] = command["color_scheme"]
        connection.emit_signal(None, PORTAL_PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                               GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                      GLib.Variant("u", state["scheme"]))))
    report({"done": command})
    return True


def on_bus(connection, name):
    if "connection" in state:
        return
    state["connection"] = connection
    connection.register_object(LOGIN_PATH, Gio.DBusNodeInfo.new_for_xml(LOGIN).interfaces[0], None, None, None)
    if portal:
        connection.register_object(PORTAL_PATH, Gio.DBusNodeInfo.new_for_xml(PORTAL).interfaces[0],
                                   on_portal_call, None, None)


def on_owned(connection, name):
    state["owned"].add(name)
    if state["owned"] == set(names):
        report({"ready": True})


loop = GLib.MainLoop()
for name in names:
    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, on_bus, on_owned,
                     lambda connection, name: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_command)
loop.run()
