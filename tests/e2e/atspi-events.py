#!/usr/bin/python3
# Listens on the accessibility bus (AT-SPI) as a screen reader does and
# prints each caret move and selection change a program reports, with the
# UTF-16 offset it gives, and each text inserted or deleted, as
#   TextChanged insert|delete OFFSET LENGTH "TEXT"   (TEXT as JSON)
# until the given number of seconds has passed.
#
#   atspi-events.py BUS_ADDRESS SECONDS
import json
import sys

from gi.repository import Gio, GLib

address, seconds = sys.argv[1], float(sys.argv[2])
bus = Gio.DBusConnection.new_for_address_sync(
    address,
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)


def on_event(connection, sender, path, interface, member, parameters):
    if member in ("TextCaretMoved", "TextSelectionChanged"):
        print(member, parameters.unpack()[1], flush=True)
    elif member == "TextChanged":
        detail, offset, length, text = parameters.unpack()[:4]
        print(member, detail, offset, length, json.dumps(text, ensure_ascii=False), flush=True)


bus.signal_subscribe(None, "org.a11y.atspi.Event.Object", None, None, None,
                     Gio.DBusSignalFlags.NONE, on_event)
# Programs report only the events some listener has asked the registry for.
for event in ("object:text-caret-moved", "object:text-selection-changed",
              "object:text-changed:insert", "object:text-changed:delete"):
    bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                  "org.a11y.atspi.Registry", "RegisterEvent",
                  GLib.Variant("(sass)", (event, [], "")), None, Gio.DBusCallFlags.NONE, -1, None)
print("listening", flush=True)
loop = GLib.MainLoop()
GLib.timeout_add(int(seconds * 1000), loop.quit)
loop.run()
