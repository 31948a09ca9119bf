"""A stand-in for logind on a private bus, for logind_inhibit_test.py: owns
org.freedesktop.login1, records every Inhibit call as a JSON line in a log file, and answers
as told: "grant" hands back the write end of a pipe (its inode recorded) and records when
every copy of it is closed (the read end reaches its end), "refuse" answers with AccessDenied, "silent"
never answers.

Usage: fake_logind.py BUS_ADDRESS LOG_FILE grant|refuse|silent
Needs dbus-python and PyGObject."""
import json
import os
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"


def main():
    address, log_path, behaviour = sys.argv[1:4]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    log = open(log_path, "a", buffering=1)

    def record(**event):
        # CLOCK_MONOTONIC is one clock for every process of the machine: the test compares.
        event["time"] = time.monotonic()
        log.write(json.dumps(event) + "\n")

    unanswered = []  # "silent" keeps the callers waiting

    class Manager(dbus.service.Object):
        calls = 0

        @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h",
                             async_callbacks=("reply", "error"))
        def Inhibit(self, what, who, why, mode, reply, error):
            Manager.calls += 1
            call = Manager.calls
            if behaviour != "grant":
                record(event="inhibit", call=call, what=str(what), who=str(who), why=str(why),
                       mode=str(mode))
            if behaviour == "refuse":
                error(dbus.exceptions.DBusException(
                    "Access denied", name="org.freedesktop.DBus.Error.AccessDenied"))
                return
            if behaviour == "silent":
                unanswered.append(reply)
                return
            read_end, write_end = os.pipe()
            # The pipe's inode tells the test which of the caller's descriptors is the hold.
            record(event="inhibit", call=call, what=str(what), who=str(who), why=str(why),
                   mode=str(mode), pipe=os.fstat(read_end).st_ino)

            def on_closed(fd, condition):
                record(event="released", call=call)
                os.close(fd)
                return False

            GLib.io_add_watch(read_end, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                              on_closed)
            handed = dbus.types.UnixFd(write_end)  # a copy of its own, closed when it goes
            os.close(write_end)
            reply(handed)

    name = dbus.service.BusName("org.freedesktop.login1", bus)
    manager = Manager(bus, "/org/freedesktop/login1")
    record(event="ready")
    GLib.MainLoop().run()
    del name, manager


if __name__ == "__main__":
    main()
