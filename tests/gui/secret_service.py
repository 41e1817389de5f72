#!/usr/bin/python3
"""A stand-in for the desktop's keyring (the Secret Service, org.freedesktop.secrets)
on the session bus that DBUS_SESSION_BUS_ADDRESS names: one collection, the
"default" alias, secrets sent as they are ("plain" sessions only: libsecret
falls back to them when the service refuses its encrypted kind).

Writes one JSON line to standard output for each call it gets ({"call": …}),
one for each item stored or changed ({"stored": item}) or deleted
({"deleted": item}), and {"ready": true} once it owns the name. An item reads
{"path", "label", "attributes", "secret", "content_type", "created", "modified"}.
Reads one JSON command a line from standard input:
  {"list": true}     answers {"items": [item, …]}
  {"add": {"label", "attributes", "secret"}}  stores an item, as another
                     program on the desktop would have; answers {"added": item}

Started with --locked, the collection and its items are locked and every
prompt to unlock them is dismissed, as when the user does not type the
keyring's password."""

import itertools
import json
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.freedesktop.secrets"
SERVICE_PATH = "/org/freedesktop/secrets"
COLLECTION_PATH = SERVICE_PATH + "/collection/login"
# libsecret creates items in the default collection through this path without
# asking the alias first.
ALIAS_PATH = SERVICE_PATH + "/aliases/default"
PREFIX = "org.freedesktop.Secret."

SECRET = "(oayays)"
XML = """<node>
<interface name="org.freedesktop.Secret.Service">
  <method name="OpenSession">
    <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
    <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
  </method>
  <method name="CreateCollection">
    <arg name="properties" type="a{sv}" direction="in"/><arg name="alias" type="s" direction="in"/>
    <arg name="collection" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
  </method>
  <method name="SearchItems">
    <arg name="attributes" type="a{ss}" direction="in"/>
    <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
  </method>
  <method name="Unlock">
    <arg name="objects" type="ao" direction="in"/>
    <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
  </method>
  <method name="Lock">
    <arg name="objects" type="ao" direction="in"/>
    <arg name="locked" type="ao" direction="out"/><arg name="Prompt" type="o" direction="out"/>
  </method>
  <method name="GetSecrets">
    <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
    <arg name="secrets" type="a{o(oayays)}" direction="out"/>
  </method>
  <method name="ReadAlias">
    <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
  </method>
  <method name="SetAlias">
    <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="in"/>
  </method>
  <signal name="CollectionCreated"><arg name="collection" type="o"/></signal>
  <signal name="CollectionDeleted"><arg name="collection" type="o"/></signal>
  <signal name="CollectionChanged"><arg name="collection" type="o"/></signal>
  <property name="Collections" type="ao" access="read"/>
</interface>
<interface name="org.freedesktop.Secret.Collection">
  <method name="Delete"><arg name="prompt" type="o" direction="out"/></method>
  <method name="SearchItems">
    <arg name="attributes" type="a{ss}" direction="in"/><arg name="results" type="ao" direction="out"/>
  </method>
  <method name="CreateItem">
    <arg name="properties" type="a{sv}" direction="in"/><arg name="secret" type="(oayays)" direction="in"/>
    <arg name="replace" type="b" direction="in"/>
    <arg name="item" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
  </method>
  <signal name="ItemCreated"><arg name="item" type="o"/></signal>
  <signal name="ItemDeleted"><arg name="item" type="o"/></signal>
  <signal name="ItemChanged"><arg name="item" type="o"/></signal>
  <property name="Items" type="ao" access="read"/>
  <property name="Label" type="s" access="readwrite"/>
  <property name="Locked" type="b" access="read"/>
  <property name="Created" type="t" access="read"/>
  <property name="Modified" type="t" access="read"/>
</interface>
<interface name="org.freedesktop.Secret.Item">
  <method name="Delete"><arg name="Prompt" type="o" direction="out"/></method>
  <method name="GetSecret">
    <arg name="session" type="o" direction="in"/><arg name="secret" type="(oayays)" direction="out"/>
  </method>
  <method name="SetSecret"><arg name="secret" type="(oayays)" direction="in"/></method>
  <property name="Locked" type="b" access="read"/>
  <property name="Attributes" type="a{ss}" access="readwrite"/>
  <property name="Label" type="s" access="readwrite"/>
  <property name="Type" type="s" access="readwrite"/>
  <property name="Created" type="t" access="read"/>
  <property name="Modified" type="t" access="read"/>
</interface>
<interface name="org.freedesktop.Secret.Session">
  <method name="Close"/>
</interface>
<interface name="org.freedesktop.Secret.Prompt">
  <method name="Prompt"><arg name="window-id" type="s" direction="in"/></method>
  <method name="Dismiss"/>
  <signal name="Completed"><arg name="dismissed" type="b"/><arg name="result" type="v"/></signal>
</interface>
</node>"""
INFO = {i.name: i for i in Gio.DBusNodeInfo.new_for_xml(XML).interfaces}

state = {
    "connection": None,
    "locked": "--locked" in sys.argv[1:],
    "items": {},          # path -> item (a dict as reported)
    "registrations": {},  # path -> [registration id]
    "sessions": set(),
    "prompts": {},        # path -> the result it completes with
    "created": int(time.time()),
    "collection_label": "Login",
}
numbers = itertools.count(1)


class Refusal(Exception):
    def __init__(self, name, message):
        super().__init__(message)
        self.name = name


def report(record):
    # A caller's odd argument (bytes, say) is still told, as text.
    print(json.dumps(record, ensure_ascii=False, default=str), flush=True)


def emit(path, interface, signal, signature, *values):
    state["connection"].emit_signal(None, path, PREFIX + interface, signal,
                                    GLib.Variant(signature, values) if signature else None)


def now():
    # Items stored within one second must still order by their last change.
    return max([int(time.time())] + [item["modified"] + 1 for item in state["items"].values()
                                     if item["modified"] >= int(time.time())])


def register(path, interface):
    ident = state["connection"].register_object(path, INFO[PREFIX + interface], on_call, None, None)
    state["registrations"].setdefault(path, []).append(ident)


def unregister(path):
    for ident in state["registrations"].pop(path, []):
        state["connection"].unregister_object(ident)


def matches(item, attributes):
    return all(item["attributes"].get(k) == v for k, v in attributes.items())


def search(attributes):
    # The most recently changed first: the one a caller that takes one wants.
    found = [item for item in state["items"].values() if matches(item, attributes)]
    found.sort(key=lambda item: item["modified"], reverse=True)
    return [item["path"] for item in found]


def secret_of(item, session):
    if session not in state["sessions"]:
        raise Refusal("org.freedesktop.Secret.Error.NoSession", f"no session {session}")
    if state["locked"]:
        raise Refusal("org.freedesktop.Secret.Error.IsLocked", f"{item['path']} is locked")
    return (session, b"", item["secret"].encode(), item["content_type"])


def collection(path):
    if path not in (COLLECTION_PATH, ALIAS_PATH):
        raise Refusal("org.freedesktop.Secret.Error.NoSuchObject", f"no collection {path}")


def item_at(path):
    if path not in state["items"]:
        raise Refusal("org.freedesktop.Secret.Error.NoSuchObject", f"no item {path}")
    return state["items"][path]


def store(label, attributes, secret, content_type="text/plain", replace=True):
    """Creates an item, or with `replace` gives an item of exactly these
    attributes the new secret, as a keyring does; the item's path."""
    existing = next((item for item in state["items"].values() if item["attributes"] == attributes), None)
    if replace and existing is not None:
        existing.update(label=label, secret=secret, content_type=content_type, modified=now())
        report({"stored": existing})
        emit(COLLECTION_PATH, "Collection", "ItemChanged", "(o)", existing["path"])
        return existing["path"]
    path = f"{COLLECTION_PATH}/{next(numbers)}"
    stamp = now()
    item = {"path": path, "label": label, "attributes": dict(attributes), "secret": secret,
            "content_type": content_type, "created": stamp, "modified": stamp}
    state["items"][path] = item
    register(path, "Item")
    report({"stored": item})
    emit(COLLECTION_PATH, "Collection", "ItemCreated", "(o)", path)
    return path


def dismissed_prompt(nothing):
    """A prompt that the user closes without unlocking anything; `nothing`
    is its empty result, of the type the prompted call gives (libsecret
    checks it even for a dismissed prompt)."""
    path = f"{SERVICE_PATH}/prompt/{next(numbers)}"
    state["prompts"][path] = nothing
    register(path, "Prompt")
    return path


def get_property(path, interface, name):
    if interface == PREFIX + "Service":
        return GLib.Variant("ao", [COLLECTION_PATH])
    if interface == PREFIX + "Collection":
        return {
            "Items": lambda: GLib.Variant("ao", search({})),
            "Label": lambda: GLib.Variant("s", state["collection_label"]),
            "Locked": lambda: GLib.Variant("b", state["locked"]),
            "Created": lambda: GLib.Variant("t", state["created"]),
            "Modified": lambda: GLib.Variant("t", state["created"]),
        }[name]()
    item = item_at(path)
    return {
        "Locked": lambda: GLib.Variant("b", state["locked"]),
        "Attributes": lambda: GLib.Variant("a{ss}", item["attributes"]),
        "Label": lambda: GLib.Variant("s", item["label"]),
        "Type": lambda: GLib.Variant("s", item["attributes"].get("xdg:schema", "")),
        "Created": lambda: GLib.Variant("t", item["created"]),
        "Modified": lambda: GLib.Variant("t", item["modified"]),
    }[name]()


def set_property(path, interface, name, value):
    if interface == PREFIX + "Collection" and name == "Label":
        state["collection_label"] = value
        return
    if interface != PREFIX + "Item":
        raise Refusal("org.freedesktop.DBus.Error.PropertyReadOnly", f"{name} is read-only")
    item = item_at(path)
    if name == "Label":
        item["label"] = value
    elif name == "Attributes":
        item["attributes"] = dict(value)
    else:
        return
    item["modified"] = now()
    report({"stored": item})


def properties_call(path, method, parameters):
    if method == "Get":
        interface, name = parameters.unpack()
        return GLib.Variant("(v)", (get_property(path, interface, name),))
    if method == "GetAll":
        (interface,) = parameters.unpack()
        info = INFO.get(interface)
        values = {p.name: get_property(path, interface, p.name) for p in (info.properties if info else [])}
        return GLib.Variant("(a{sv})", (values,))
    interface, name, value = parameters.unpack()
    set_property(path, interface, name, value)
    return None


def service_call(method, parameters):
    if method == "OpenSession":
        algorithm, _ = parameters.unpack()
        if algorithm != "plain":
            raise Refusal("org.freedesktop.DBus.Error.NotSupported", f"no {algorithm} here")
        path = f"{SERVICE_PATH}/session/{next(numbers)}"
        state["sessions"].add(path)
        register(path, "Session")
        return GLib.Variant("(vo)", (GLib.Variant("s", ""), path))
    if method == "SearchItems":
        (attributes,) = parameters.unpack()
        found = search(attributes)
        return GLib.Variant("(aoao)", ([], found) if state["locked"] else (found, []))
    if method == "Unlock":
        (objects,) = parameters.unpack()
        if state["locked"]:
            return GLib.Variant("(aoo)", ([], dismissed_prompt(GLib.Variant("ao", []))))
        return GLib.Variant("(aoo)", (objects, "/"))
    if method == "Lock":
        (objects,) = parameters.unpack()
        return GLib.Variant("(aoo)", ([], "/"))
    if method == "GetSecrets":
        paths, session = parameters.unpack()
        # Locked items are left out, as the protocol has it.
        secrets = {p: secret_of(state["items"][p], session) for p in paths
                   if p in state["items"] and not state["locked"]}
        return GLib.Variant("(a{o(oayays)})", (secrets,))
    if method == "ReadAlias":
        (alias,) = parameters.unpack()
        return GLib.Variant("(o)", (COLLECTION_PATH if alias == "default" else "/",))
    if method == "CreateCollection":
        # There is one collection: asking for one more gives it again.
        return GLib.Variant("(oo)", (COLLECTION_PATH, "/"))
    if method == "SetAlias":
        return None
    raise Refusal("org.freedesktop.DBus.Error.UnknownMethod", method)


def collection_call(path, method, parameters):
    collection(path)
    if method == "SearchItems":
        (attributes,) = parameters.unpack()
        return GLib.Variant("(ao)", (search(attributes),))
    if method == "CreateItem":
        properties, secret, replace = parameters.unpack()
        session, _, value, content_type = secret
        if session not in state["sessions"]:
            raise Refusal("org.freedesktop.Secret.Error.NoSession", f"no session {session}")
        if state["locked"]:
            return GLib.Variant("(oo)", ("/", dismissed_prompt(GLib.Variant("o", "/"))))
        label = properties.get(PREFIX + "Item.Label", "")
        attributes = properties.get(PREFIX + "Item.Attributes", {})
        created = store(label, attributes, bytes(value).decode(), content_type, replace)
        return GLib.Variant("(oo)", (created, "/"))
    raise Refusal("org.freedesktop.Secret.Error.NotSupported", f"the collection stays: no {method}")


def item_call(path, method, parameters):
    item = item_at(path)
    if method == "GetSecret":
        (session,) = parameters.unpack()
        return GLib.Variant(f"({SECRET})", (secret_of(item, session),))
    if method == "SetSecret":
        ((session, _, value, content_type),) = parameters.unpack()
        secret_of(item, session)  # the same checks as reading it
        item.update(secret=bytes(value).decode(), content_type=content_type, modified=now())
        report({"stored": item})
        return None
    if method == "Delete":
        del state["items"][path]
        unregister(path)
        report({"deleted": item})
        emit(COLLECTION_PATH, "Collection", "ItemDeleted", "(o)", path)
        return GLib.Variant("(o)", ("/",))
    raise Refusal("org.freedesktop.DBus.Error.UnknownMethod", method)


def prompt_call(path, method):
    nothing = state["prompts"].pop(path)
    unregister(path)
    if method == "Prompt":
        # The user closes the keyring's password dialog, after the caller
        # has heard that the dialog is up.
        GLib.idle_add(lambda: emit(path, "Prompt", "Completed", "(bv)", True, nothing) and False)
    return None


def on_call(connection, sender, path, interface, method, parameters, invocation):
    record = {"call": method, "interface": interface.rsplit(".", 1)[-1], "path": path}
    if method == "OpenSession":
        record["arguments"] = [parameters[0]]  # not the caller's key
    elif method not in ("GetSecrets", "GetSecret", "SetSecret", "CreateItem"):
        record["arguments"] = parameters.unpack()
    report(record)
    try:
        if interface == "org.freedesktop.DBus.Properties":
            answer = properties_call(path, method, parameters)
        elif interface == PREFIX + "Service":
            answer = service_call(method, parameters)
        elif interface == PREFIX + "Collection":
            answer = collection_call(path, method, parameters)
        elif interface == PREFIX + "Item":
            answer = item_call(path, method, parameters)
        elif interface == PREFIX + "Session":
            state["sessions"].discard(path)
            unregister(path)
            answer = None
        else:
            answer = prompt_call(path, method)
    except Refusal as refusal:
        invocation.return_dbus_error(refusal.name, str(refusal))
        return
    except KeyError as missing:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", f"no {missing}")
        return
    invocation.return_value(answer)


def on_command(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    command = json.loads(line)
    if "list" in command:
        report({"items": [state["items"][p] for p in search({})]})
    elif "add" in command:
        added = command["add"]
        path = store(added["label"], added["attributes"], added["secret"], replace=False)
        report({"added": state["items"][path]})
    return True


def on_bus(connection, name):
    state["connection"] = connection
    register(SERVICE_PATH, "Service")
    for path in (COLLECTION_PATH, ALIAS_PATH):
        register(path, "Collection")


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda connection, name: report({"ready": True}), lambda connection, name: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_command)
loop.run()
