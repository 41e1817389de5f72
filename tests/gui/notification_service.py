#!/usr/bin/python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications)
on the session bus that DBUS_SESSION_BUS_ADDRESS names. Writes one JSON line
to standard output for each call it gets ({"ready": true} once it owns the
name); reads one JSON command a line from standard input:
{"click": id, "token": "…"} sends what a service sends when the user clicks
the notice: ActivationToken (when a token is given), ActionInvoked "default",
NotificationClosed with reason 2 (dismissed). A Notify that names a notice
still shown replaces it and answers its id, as a service does. Started with
--refuse, it answers every Notify with id 0: nothing shown, as a service that
refuses a notice does."""

import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
</interface></node>"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"

state = {"connection": None, "last_id": 0, "open": set(), "refuse": "--refuse" in sys.argv[1:]}


def report(record):
    print(json.dumps(record, ensure_ascii=False), flush=True)


def emit(signal, signature, *values):
    state["connection"].emit_signal(None, PATH, NAME, signal, GLib.Variant(signature, values))


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "body-markup", "actions"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "test", "0", "1.2")))
    elif method == "Notify":
        app_name, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
        if state["refuse"]:
            report({"call": "Notify", "id": 0, "summary": summary})
            invocation.return_value(GLib.Variant("(u)", (0,)))
            return
        # As a service does: a notice still shown is replaced in place and keeps its id.
        if replaces in state["open"]:
            notice = replaces
        else:
            state["last_id"] += 1
            notice = state["last_id"]
        state["open"].add(notice)
        report({"call": "Notify", "id": notice, "app_name": app_name, "replaces_id": replaces,
                "app_icon": icon, "summary": summary, "body": body, "actions": actions, "hints": hints,
                "expire_timeout": timeout})
        invocation.return_value(GLib.Variant("(u)", (notice,)))
    elif method == "CloseNotification":
        (notice,) = parameters.unpack()
        report({"call": "CloseNotification", "id": notice})
        state["open"].discard(notice)
        invocation.return_value(None)
        emit("NotificationClosed", "(uu)", notice, 3)


def on_command(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    command = json.loads(line)
    notice = command["click"]
    if command.get("token"):
        emit("ActivationToken", "(us)", notice, command["token"])
    emit("ActionInvoked", "(us)", notice, "default")
    state["open"].discard(notice)
    emit("NotificationClosed", "(uu)", notice, 2)
    return True


def on_bus(connection, name):
    state["connection"] = connection
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object(PATH, info.interfaces[0], on_call, None, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda connection, name: report({"ready": True}), lambda connection, name: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_command)
loop.run()
