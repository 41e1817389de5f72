"""Another program that the user drags files from, as from a file manager: a
small GTK 3 window, placed at X Y on the screen, whose label is an XDND
source of text/uri-list for the URIs given (as they are: a folder's, or an
address that is no file, as well). Prints "ready" once on screen, then
"delivered" each time a drop target reads the list.

    drag_source.py X Y URI..."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

x, y, uris = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
window = Gtk.Window(title="drag source")
window.set_default_size(160, 160)
window.move(x, y)
label = Gtk.EventBox()
label.add(Gtk.Label(label="files"))
window.add(label)
label.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                      Gdk.DragAction.COPY)


def deliver(widget, context, data, info, time):
    data.set_uris(uris)
    print("delivered", flush=True)


label.connect("drag-data-get", deliver)
window.connect("map-event", lambda *a: print("ready", flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
