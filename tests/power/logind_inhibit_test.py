#!/usr/bin/env python3
"""Risk: a backup, recovery or verification during which the machine may suspend (no hold
taken, or taken in a mode that does not block), a hold left behind after the operation ended
(successful or failed), or an operation held up or talked about when there is no bus, no
logind, or logind refuses or never answers.

A private dbus-daemon stands in for the system bus (sd-bus takes it from
DBUS_SYSTEM_BUS_ADDRESS) and fake_logind.py for logind.

Usage: logind_inhibit_test.py AWAKE_HOLD_PROBE INSTALLED_ORVANE_CLI"""
import json
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = None
CLI = None
HERE = os.path.dirname(os.path.abspath(__file__))
MiB = 1024 * 1024
TIMEOUT_MS = 1500  # AwakeHoldTimeoutMs (power/awake_hold.h)
WHO = "Orvane Backup & Recovery"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

# A removable card (disk 1) and a second one (disk 2) to restore onto.
MANIFEST = """current-directory C:\\Work
disk 0 file=system.img size=8388608
volume C disk=0 type=fixed
disk 1 file=source.img size={size} removable=yes model=Source_Card
disk 2 file=target.img size={size} removable=yes
{faults}
"""


def wait_until(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting: {what}")
        time.sleep(0.02)


def python_with_dbus():
    """An interpreter that has dbus-python and PyGObject (the system's, where the test's own
    one lacks them)."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import dbus, gi"],
                                        capture_output=True).returncode == 0:
            return candidate
    raise unittest.SkipTest("no Python with dbus-python and PyGObject")


class PrivateSystemBus:
    """A dbus-daemon of its own, with or without a fake logind (`behaviour`: grant, refuse,
    silent, or None for a bus where nobody owns org.freedesktop.login1)."""

    def __init__(self, behaviour):
        self.dir = tempfile.mkdtemp(prefix="orvane-bus-")
        self.log = os.path.join(self.dir, "logind.log")
        config = os.path.join(self.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=os.path.join(self.dir, "system_bus_socket")))
        self.fake = None
        self.daemon_log = os.path.join(self.dir, "dbus-daemon.log")
        with open(self.daemon_log, "w") as complaints:
            # Its complaints (such as a descriptor limit it may not raise) go to a file.
            self.daemon = subprocess.Popen(
                ["dbus-daemon", "--config-file", config, "--nofork", "--print-address"],
                stdout=subprocess.PIPE, stderr=complaints, text=True)
        self.address = self.daemon.stdout.readline().strip()  # printed once it listens
        if not self.address:
            with open(self.daemon_log) as f:
                complaint = f.read()
            self.close()
            raise AssertionError(f"dbus-daemon did not start: {complaint}")
        if behaviour:
            self.fake = subprocess.Popen([python_with_dbus(), os.path.join(HERE, "fake_logind.py"),
                                          self.address, self.log, behaviour])
            wait_until(lambda: self.events("ready") or self.fake.poll() is not None,
                       "the fake logind on the bus")
            if not self.events("ready"):
                self.close()
                raise AssertionError("the fake logind did not start")

    def events(self, kind):
        try:
            with open(self.log) as f:
                return [e for e in map(json.loads, f) if e["event"] == kind]
        except FileNotFoundError:
            return []

    def released(self, call):
        return [e for e in self.events("released") if e["call"] == call]

    def close(self):
        for process in (self.fake, self.daemon):
            if process and process.poll() is None:
                process.terminate()
                process.wait(timeout=30)
        if self.daemon.stdout:
            self.daemon.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def holds(pid, call):
    """Whether process `pid` has a descriptor of the pipe logind handed out for `call`."""
    folder = f"/proc/{pid}/fd"
    for name in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, name)) == f"pipe:[{call['pipe']}]":
                return True
        except FileNotFoundError:
            pass
    return False


def environment(address):
    return dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)


def start_probe(address, why="Testing the hold"):
    return subprocess.Popen([PROBE, why], env=environment(address), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def read_held(probe):
    """(granted, milliseconds it took) from the probe's first line."""
    words = probe.stdout.readline().split()
    if len(words) != 3 or words[0] != "held":
        raise AssertionError(f"the probe said {words!r}")
    return words[1] == "1", int(words[2])


def end_probe(probe, say="end\n"):
    """Ends the hold (unless the test has said so already), then the probe."""
    out, err = probe.communicate(input=say, timeout=30)
    return probe.returncode, out, err


class HoldTest(unittest.TestCase):
    """The hold itself, through the probe."""

    def test_hold_blocks_sleep_until_it_ends_while_the_process_lives(self):
        bus = PrivateSystemBus("grant")
        try:
            probe = start_probe(bus.address, "Copying a card into an image")
            granted, _ = read_held(probe)
            self.assertTrue(granted)
            calls = bus.events("inhibit")
            self.assertEqual(len(calls), 1)
            call = calls[0]
            self.assertIn("sleep", call["what"].split(":"))
            self.assertEqual(call["mode"], "block")
            self.assertEqual(call["who"], WHO)
            self.assertEqual(call["why"], "Copying a card into an image")
            self.assertTrue(holds(probe.pid, call), "the hold was let go as soon as it came")

            probe.stdin.write("end\n")
            probe.stdin.flush()
            self.assertEqual(probe.stdout.readline().strip(), "released")
            # The process still lives (it waits for its input to end): the hold's end alone
            # has closed logind's descriptor, and no other copy of it is left anywhere.
            self.assertFalse(holds(probe.pid, call), "the hold's end kept logind's descriptor")
            wait_until(lambda: bus.released(call["call"]), "the hold's end")
            self.assertIsNone(probe.poll())
            code, _, err = end_probe(probe, say="")
            self.assertEqual((code, err), (0, ""))
        finally:
            bus.close()

    def test_no_hold_to_be_had_is_silent_and_bounded(self):
        # (case, bus behaviour or a special address, least and most milliseconds it may take)
        no_socket = "unix:path=/nonexistent/orvane-no-bus"
        cases = [
            ("no bus socket", None, no_socket, 0, 500),
            ("bus without logind", None, None, 0, TIMEOUT_MS),
            ("logind refuses", "refuse", None, 0, TIMEOUT_MS),
            ("logind never answers", "silent", None, TIMEOUT_MS - 100, TIMEOUT_MS + 2500),
        ]
        for name, behaviour, address, least, most in cases:
            with self.subTest(name):
                bus = None if address else PrivateSystemBus(behaviour)
                try:
                    probe = start_probe(address or bus.address)
                    granted, cost = read_held(probe)
                    code, out, err = end_probe(probe)
                    self.assertFalse(granted)
                    self.assertGreaterEqual(cost, least)
                    self.assertLessEqual(cost, most)
                    self.assertEqual((code, out.strip(), err), (0, "released", ""))
                    if behaviour:
                        self.assertEqual(len(bus.events("inhibit")), 1)
                finally:
                    if bus:
                        bus.close()

    def test_socket_that_never_speaks_does_not_hold_up_the_start(self):
        # Something listens where the bus should be, but never answers (a hung daemon): the
        # connection's authentication falls under the same deadline as the call.
        folder = tempfile.mkdtemp(prefix="orvane-mute-bus-")
        mute = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            path = os.path.join(folder, "socket")
            mute.bind(path)
            mute.listen(8)
            probe = start_probe(f"unix:path={path}")
            granted, cost = read_held(probe)
            code, _, err = end_probe(probe)
            self.assertFalse(granted)
            self.assertLessEqual(cost, TIMEOUT_MS + 2500)
            self.assertEqual((code, err), (0, ""))
        finally:
            mute.close()
            shutil.rmtree(folder, ignore_errors=True)


class SimulatedCards:
    def __init__(self, size, faults=""):
        self.dir = tempfile.mkdtemp(prefix="orvane-cards-")
        self.size = size
        self.source = random.Random(7).randbytes(size)
        with open(self.path("disks.conf"), "w") as f:
            f.write(MANIFEST.format(size=size, faults=faults))
        with open(self.path("source.img"), "wb") as f:
            f.write(self.source)
        with open(self.path("target.img"), "wb") as f:
            f.write(bytes(size))

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, address, *args):
        return subprocess.Popen([CLI, "--simulate", self.dir, *args], env=environment(address),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def run(self, address, *args):
        return subprocess.run([CLI, "--simulate", self.dir, *args], env=environment(address),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


# Words that would tell the user about the hold: none may appear when there is none. The
# cards' folder is named so that no path the program prints (its plan line names the card
# and the image) holds one of them.
HOLD_WORDS = re.compile(r"inhibit|logind|d-?bus|\bbus\b|sleep|suspend|hibernat", re.IGNORECASE)


class CliTest(unittest.TestCase):
    """orvane-cli as installed, on simulated cards."""

    def test_backup_holds_sleep_while_it_copies_and_lets_go_at_the_end(self):
        # (case, faults, exit code). The source card's read stalls at 8 MiB until the test
        # lets it go, so the test sees the copy under way; the failed backup then cannot
        # write its image.
        stall = "fault disk=1 stall-read-at=8388608"
        cases = [
            ("successful backup", stall, 0),
            ("failed backup", stall + "\nfault image write-error-at=0", 1),
        ]
        for name, faults, expected_code in cases:
            with self.subTest(name):
                bus = PrivateSystemBus("grant")
                cards = SimulatedCards(16 * MiB, faults)
                image = cards.path("card.bin")
                cli = cards.start(bus.address, "backup", "1", image, "--all")
                try:
                    stalled = cards.path("stalled-disk-1")
                    wait_until(lambda: os.path.exists(stalled) or cli.poll() is not None,
                               "the copy under way")
                    self.assertIsNone(cli.poll(), "the backup ended before its copy stalled")
                    calls = bus.events("inhibit")
                    self.assertEqual(len(calls), 1)
                    self.assertIn("sleep", calls[0]["what"].split(":"))
                    self.assertEqual(calls[0]["mode"], "block")
                    self.assertEqual(calls[0]["who"], WHO)
                    self.assertTrue(holds(cli.pid, calls[0]), "the copy runs without the hold")
                    os.remove(stalled)
                    out, err = cli.communicate(timeout=120)
                    self.assertEqual(cli.returncode, expected_code, err)
                    wait_until(lambda: bus.released(calls[0]["call"]), "the hold's end")
                    self.assertEqual(len(bus.events("inhibit")), 1)
                    if expected_code == 0:
                        with open(image, "rb") as f:
                            self.assertEqual(f.read(), cards.source)
                finally:
                    if cli.poll() is None:
                        cli.kill()
                    cli.communicate()
                    cards.cleanup()
                    bus.close()

    def test_every_operation_holds_sleep_with_its_own_reason(self):
        # (arguments, words of the reason): each kind of operation, one after the other.
        bus = PrivateSystemBus("grant")
        cards = SimulatedCards(4 * MiB)
        try:
            image = cards.path("card.bin")
            steps = [
                (["backup", "1", image, "--all"], "Copying"),
                (["restore", image, "2", "--all", "--yes"], "Writing"),
                (["verify", image, "2", "--all"], "Comparing"),
            ]
            for number, (args, reason) in enumerate(steps, start=1):
                with self.subTest(args[0]):
                    r = cards.run(bus.address, *args)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    calls = bus.events("inhibit")
                    self.assertEqual(len(calls), number)
                    self.assertEqual(calls[-1]["mode"], "block")
                    self.assertIn(reason, calls[-1]["why"])
                    wait_until(lambda: bus.released(calls[-1]["call"]), "the hold's end")
        finally:
            cards.cleanup()
            bus.close()

    def test_backup_without_a_hold_succeeds_and_says_nothing_of_it(self):
        cases = [
            ("no bus socket", None, "unix:path=/nonexistent/orvane-no-bus"),
            ("bus without logind", None, None),
            ("logind refuses", "refuse", None),
        ]
        for name, behaviour, address in cases:
            with self.subTest(name):
                bus = None if address else PrivateSystemBus(behaviour)
                cards = SimulatedCards(4 * MiB)
                try:
                    image = cards.path("card.bin")
                    r = cards.run(address or bus.address, "backup", "1", image, "--all")
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertIsNone(HOLD_WORDS.search(r.stderr), r.stderr)
                    self.assertIsNone(HOLD_WORDS.search(r.stdout), r.stdout)
                    with open(image, "rb") as f:
                        self.assertEqual(f.read(), cards.source)
                finally:
                    cards.cleanup()
                    if bus:
                        bus.close()


if __name__ == "__main__":
    PROBE, CLI = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
