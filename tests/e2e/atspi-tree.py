#!/usr/bin/python3
# Reads a program's accessibility tree over AT-SPI, as a screen reader does,
# and prints each object on a line of its own, indented by its depth:
#   ROLE "NAME" TEXT
# TEXT being the first 40 characters of its text (as JSON) for objects with a
# text interface. Waits up to the given seconds for the program to appear.
#
#   atspi-tree.py PROGRAM_NAME SECONDS
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

name, seconds = sys.argv[1], float(sys.argv[2])


def show(node, depth):
    line = "  " * depth + "%s %s" % (node.get_role_name(), json.dumps(node.get_name(), ensure_ascii=False))
    text = node.get_text_iface()
    if text is not None:
        line += " " + json.dumps(text.get_text(0, min(40, text.get_character_count())), ensure_ascii=False)
    print(line, flush=True)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            show(child, depth + 1)


deadline = time.monotonic() + seconds
while True:
    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    found = [app for app in apps if app is not None and app.get_name() == name]
    if found and found[0].get_child_count() > 0:
        show(found[0], 0)
        break
    if time.monotonic() > deadline:
        print("no program named %s on the bus" % name, file=sys.stderr)
        sys.exit(1)
    time.sleep(0.2)
