#!/usr/bin/env python3
# Risk: card faults through the real kernel block path called success, leaving an image, or hanging orvane-cli.
"""orvane-cli on a loop device over faulty_card_fs.py, which injects the faults. Needs root
and FUSE; skipped with the reason otherwise (a failure under CI=true).

    faulty_card_test.py ORVANE_CLI [unittest arguments, e.g. a class name]
"""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from cli_loop_test import sh, skip_or_fail

CLI = None
FS_PYTHON = None  # an interpreter that has fusepy (Debian's python3-fusepy)
FS_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "faulty_card_fs.py")
MiB = 1024 * 1024
CARD_SIZE = 16 * MiB
NO_HANG = 120      # seconds an operation on a 16 MiB card may take on a loaded machine
PROMPTLY = 1.0     # seconds: what "at once" means for an interrupted command


def wait_for(condition, timeout, what, explain=lambda: ""):
    """Polls `condition` until it holds; after `timeout` s fails the test naming `what`,
    followed by what `explain` tells."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"not within {timeout} s: {what}. {explain()}")
        time.sleep(0.01)


def request_limit(device):
    return f"/sys/block/{os.path.basename(device)}/queue/max_sectors_kb"


def attached_file(device):
    """The backing file of loop device `device`, or None when it is detached."""
    try:
        with open(f"/sys/block/{os.path.basename(device)}/loop/backing_file") as f:
            return f.read().strip()
    except OSError:
        return None


class FaultyCard:
    """A loop device over the `card` file of a faulty_card_fs.py mount holding `data`.
    close() takes everything down, in order, whatever state the test left."""

    def __init__(self, data, *faults):
        self.folder = tempfile.mkdtemp(prefix="orvane-fuse-", dir="/var/tmp")
        self.backing = os.path.join(self.folder, "backing.img")
        self.mount = os.path.join(self.folder, "mnt")
        self.control = os.path.join(self.folder, "control")
        self.images = os.path.join(self.folder, "images")
        self.log = os.path.join(self.folder, "fs.log")
        self.device = None
        self.limit = None  # the loop device's request limit before we lowered it
        self.server = None
        self.closed = False
        for d in (self.mount, self.control, self.images):
            os.mkdir(d)
        with open(self.backing, "wb") as f:
            f.write(data)
        try:
            self._start(faults)
        except BaseException:
            self.close()
            raise

    def _start(self, faults):
        with open(self.log, "wb") as log:
            self.server = subprocess.Popen(
                [FS_PYTHON, FS_SCRIPT, self.backing, self.mount, self.control, *faults],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        card = os.path.join(self.mount, "card")
        wait_for(lambda: self.server.poll() is not None or os.path.exists(card), 30,
                 "the faulty card's file system is mounted", self.server_log)
        if self.server.poll() is not None:
            raise AssertionError("faulty_card_fs.py ended: " + self.server_log())
        # Buffered, so that each of the loop device's requests reaches the file system.
        self.device = sh("losetup", "--find", "--show", "--direct-io=off", card).stdout.strip()
        # The loop driver takes a short write of its backing file for success, and FUSE
        # answers a request larger than one of its writes (128 KiB) that fails halfway with
        # a short count. At most 128 KiB a request, a failed write fails its whole request,
        # as on a real card. The limit outlives the attachment: detach() puts it back.
        with open(request_limit(self.device)) as f:
            self.limit = f.read().strip()
        with open(request_limit(self.device), "w") as f:
            f.write("128")

    def server_log(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def stalled(self):
        return os.path.exists(os.path.join(self.control, "stalled"))

    def release(self):
        open(os.path.join(self.control, "release"), "w").close()

    def detach(self):
        """Detaches the loop device; the kernel finishes it once its last user closes it."""
        if self.device is None:
            return
        backing = attached_file(self.device)
        if backing == os.path.realpath(os.path.join(self.mount, "card")):
            if self.limit is not None:
                with open(request_limit(self.device), "w") as f:
                    f.write(self.limit)
            sh("losetup", "--detach", self.device, check=False)
            # Another test may take the freed number at once: only our file counts.
            wait_for(lambda: attached_file(self.device) != backing, 30,
                     f"{self.device} is detached")
        self.device = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.closed:
            return
        self.closed = True
        if os.path.isdir(self.control):
            self.release()  # a stalled read holds the loop device and its user
        try:
            self.detach()
        finally:
            if os.path.ismount(self.mount):
                if sh("umount", self.mount, check=False).returncode != 0:
                    sh("umount", "--lazy", self.mount, check=False)
            if self.server is not None:
                try:
                    self.server.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.server.kill()  # closing /dev/fuse aborts the connection
                    self.server.wait()
            shutil.rmtree(self.folder, ignore_errors=True)


def cli(*args):
    try:
        return subprocess.run([CLI, "--include-loop", *args], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=NO_HANG)
    except subprocess.TimeoutExpired as e:
        raise AssertionError(f"orvane-cli {' '.join(args)} hung for {NO_HANG} s") from e


def leftovers(folder):
    """Files a backup left in `folder`: the image, or its partial file."""
    return sorted(os.listdir(folder))


class FaultTest(unittest.TestCase):
    data = random.Random(7).randbytes(CARD_SIZE)

    def card(self, data, *faults):
        card = FaultyCard(data, *faults)
        self.addCleanup(card.close)
        return card

    def image_of(self, card, data):
        image = os.path.join(card.images, "card.bin")
        with open(image, "wb") as f:
            f.write(data)
        return image


class KernelErrorsAreReported(FaultTest):
    def test_backup_failure_is_reported_and_leaves_no_image(self):
        cases = [
            ("read error, raw", ["read-error-at=5000000"], []),
            ("read error, compressed", ["read-error-at=5000000"], ["--compress"]),
            ("card vanishes halfway", [f"vanish-after={CARD_SIZE // 2}"], []),
        ]
        for name, faults, options in cases:
            with self.subTest(name):
                with self.card(self.data, *faults) as card:
                    image = os.path.join(card.images, "card.bin")
                    r = cli("backup", card.device, image, "--all", "--yes", *options)
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    self.assertIn("Failed to backup the data.", r.stderr)
                    self.assertRegex(r.stderr, rf"read {card.device} at offset \d+: ")
                    self.assertEqual(leftovers(card.images), [])

    def test_write_error_fails_recovery(self):
        card = self.card(bytes(CARD_SIZE), "write-error-at=9000000")
        image = self.image_of(card, self.data)
        r = cli("restore", image, card.device, "--all", "--yes")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("Failed to recovery the data.", r.stderr)
        self.assertRegex(r.stderr, rf"write {card.device} at offset \d+: ")

    def test_verify_reports_a_corrupted_read_as_a_difference_and_a_read_error_as_failure(self):
        flip = 7 * MiB + 4097
        card = self.card(self.data, f"flip-on-read-at={flip}")
        r = cli("verify", self.image_of(card, self.data), card.device, "--all")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn(f"differs at disk offset {flip} ", r.stdout)

        card = self.card(self.data, "read-error-at=3000000")
        r = cli("verify", self.image_of(card, self.data), card.device, "--all")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertNotIn("differs", r.stdout)
        self.assertRegex(r.stderr, rf"read {card.device} at offset \d+: ")


def exit_code_of_main_thread(process):
    """The exit code of `process` once its main thread has ended, else None. The kernel
    reaps a process only after its last thread, and one held by the stalled read ends only
    with the read; the main thread's own end shows in /proc (the last field of stat, as
    waitpid would give it)."""
    if process.poll() is not None:
        return process.returncode
    try:
        with open(f"/proc/{process.pid}/stat") as f:
            fields = f.read().rpartition(")")[2].split()
    except OSError:
        return None  # it has just ended: the next poll() says how
    return os.waitstatus_to_exitcode(int(fields[-1])) if fields[0] == "Z" else None


class StalledReadIsInterrupted(FaultTest):
    """Ctrl-C while the card does not answer: the first says the command is cancelling
    and waiting for the card, the second ends it at once with 130 and no image left."""

    def test_second_interrupt_ends_backup_without_waiting_for_the_card(self):
        card = self.card(self.data, f"stall-read-at={5 * MiB}")
        image = os.path.join(card.images, "card.bin")
        out_path, err_path = (os.path.join(card.folder, n) for n in ("out.txt", "err.txt"))
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            # A shell's background job inherits SIGINT ignored; Ctrl-C must reach the program.
            process = subprocess.Popen(
                ["env", "--default-signal=INT", CLI, "--include-loop", "backup", card.device,
                 image, "--all", "--yes"], stdin=subprocess.DEVNULL, stdout=out, stderr=err)

        def stop_cli():
            if process.poll() is None:
                process.kill()
            card.release()  # a killed thread in a stalled read ends only with the read
            process.wait(timeout=NO_HANG)
        self.addCleanup(stop_cli)

        def printed():
            with open(out_path, errors="replace") as o, open(err_path, errors="replace") as e:
                return o.read() + e.read()

        def output():
            return "It printed: " + repr(printed())

        wait_for(lambda: card.stalled() or process.poll() is not None, NO_HANG,
                 "the backup reaches the stalled read", output)
        self.assertIsNone(process.poll(), "ended before the stall: " + output())

        process.send_signal(signal.SIGINT)
        first = re.compile(r"cancel.*wait|wait.*cancel", re.IGNORECASE)
        wait_for(lambda: first.search(printed()), PROMPTLY,
                 "a line saying the command cancels and waits for the card", output)
        self.assertIsNone(exit_code_of_main_thread(process), "the first Ctrl-C ended the command")

        process.send_signal(signal.SIGINT)
        wait_for(lambda: exit_code_of_main_thread(process) is not None, PROMPTLY,
                 "the second Ctrl-C ends the command", output)
        self.assertEqual(exit_code_of_main_thread(process), 130, output())
        self.assertTrue(card.stalled(), "the read was released before the command ended")
        self.assertEqual(leftovers(card.images), [])

        card.release()
        process.wait(timeout=NO_HANG)
        self.assertEqual(process.returncode, 130, output())
        card.detach()  # fails the test when the loop device stays attached


def require_root_loop_devices_and_fuse():
    """Skips the run (fails it under CI=true) unless loop devices over FUSE can be made here;
    finds the interpreter that runs faulty_card_fs.py."""
    global FS_PYTHON
    if os.geteuid() != 0:
        skip_or_fail("loop devices and FUSE mounts need root")
    if not os.path.exists("/dev/fuse"):
        skip_or_fail("this kernel offers no FUSE (/dev/fuse is missing)")
    if shutil.which("losetup") is None:
        skip_or_fail("losetup is not installed")
    for candidate in dict.fromkeys([sys.executable, "/usr/bin/python3"]):
        if os.path.exists(candidate) and subprocess.run(
                [candidate, "-c", "import fusepy"], capture_output=True).returncode == 0:
            FS_PYTHON = candidate
            break
    if FS_PYTHON is None:
        skip_or_fail("no python3 with fusepy (python3-fusepy, scripts/install-deps.sh)")


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    require_root_loop_devices_and_fuse()
    unittest.main(verbosity=2)
