#!/usr/bin/env python3
"""Risk: orvane-cli copying the wrong bytes, reporting success for a failure, writing where it
must refuse, leaving a partial image after Ctrl-C, or answering with the wrong exit code."""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLI = None
MiB = 1024 * 1024

MANIFEST = """current-directory C:\\Work
disk 0 file=system.img size=8388608
volume C disk=0 type=fixed
disk 1 file=source.img size={size} removable=yes model=Source_Card
volume E disk=1
disk 2 file=target.img size={size} removable=yes
disk 3 file=held.img size={size} held=yes
{extra}
"""


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def pattern(size, seed):
    return random.Random(seed).randbytes(size)


class SimulatedFolder:
    def __init__(self, size=48 * MiB, extra=""):
        self.dir = tempfile.mkdtemp(prefix="orvane-cli-", dir=os.environ.get("ORVANE_TEST_TMP"))
        self.size = size
        with open(self.path("disks.conf"), "w") as f:
            f.write(MANIFEST.format(size=size, extra=extra))

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, offset=0):
        mode = "r+b" if os.path.exists(self.path(name)) else "wb"
        with open(self.path(name), mode) as f:
            f.seek(offset)
            f.write(data)

    def read(self, name, offset=0, size=None):
        with open(self.path(name), "rb") as f:
            f.seek(offset)
            return f.read() if size is None else f.read(size)

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def run(folder, *args, stdin=subprocess.DEVNULL):
    return subprocess.run([CLI, "--simulate", folder.dir, *args], stdin=stdin,
                          capture_output=True, text=True, timeout=120)


class CliTest(unittest.TestCase):
    def setUp(self):
        self.sim = SimulatedFolder()
        self.source = pattern(self.sim.size, 1)
        self.sim.write("source.img", self.source)
        self.sim.write("target.img", bytes(self.sim.size))

    def tearDown(self):
        self.sim.cleanup()

    def ok(self, *args):
        r = run(self.sim, *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def expect(self, code, *args):
        r = run(self.sim, *args)
        self.assertEqual(r.returncode, code, f"{args}: {r.stdout}{r.stderr}")
        return r


class RoundTrips(CliTest):
    def test_raw_round_trip_restores_the_source(self):
        image = self.sim.path("card.bin")
        r = self.ok("backup", "1", image, "--all")
        self.assertIn("Reading is completed.", r.stderr)
        self.assertEqual(contents(image), self.source)
        r = self.ok("restore", image, "2", "--all", "--yes")
        self.assertIn("Writing is completed.", r.stderr)
        self.assertEqual(self.sim.read("target.img"), self.source)
        self.ok("verify", image, "2", "--all")

    def test_sd_tail_goes_to_the_last_sector(self):
        size = 20 * MiB + 1536  # first part, gap, then the card's last 512 bytes
        image = self.sim.path("card.bin")
        self.ok("backup", "1", image, "--size", str(size), "--no-verify")
        data = contents(image)
        self.assertEqual(data, self.source[:size - 512] + self.source[-512:])
        self.ok("restore", image, "2", "--size", str(size), "--yes")
        target = self.sim.read("target.img")
        self.assertEqual(target[:size - 512], self.source[:size - 512])
        self.assertEqual(target[-512:], self.source[-512:])
        self.assertEqual(target[size - 512:-512], bytes(self.sim.size - size), "gap written")

    def test_compressed_round_trip_restores_the_source(self):
        image = self.sim.path("card.zip")
        r = run(self.sim, "backup", "1", image, "--all", "--compress")
        self.assertEqual(r.returncode, 0, r.stderr)
        # Deflate adds a few bytes per block to incompressible data, never more than 0.1 %.
        self.assertLess(os.path.getsize(image), self.sim.size * 1.001)
        listing = subprocess.run(["python3", "-c", "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]);"
                                  "sys.stdout.buffer.write(z.read(z.namelist()[0]))", image],
                                 capture_output=True)
        self.assertEqual(listing.stdout, self.source, "the archive's entry is not the card")
        self.ok("restore", image, "2", "--all", "--yes")
        self.assertEqual(self.sim.read("target.img"), self.source)
        self.ok("verify", image, "2", "--all")

    def test_card_path_names_the_disk(self):
        image = self.sim.path("card.bin")
        self.ok("backup", self.sim.path("source.img"), image, "--all")
        self.assertEqual(contents(image), self.source)


class Verify(CliTest):
    def flipped_disk_reports(self, offset, *plan):
        image = self.sim.path("card.bin")
        self.ok("backup", "1", image, *plan)
        self.ok("restore", image, "2", *plan, "--yes")
        byte = self.sim.read("target.img", offset, 1)
        self.sim.write("target.img", bytes([byte[0] ^ 0x10]), offset)
        r = self.expect(1, "verify", image, "2", *plan)
        self.assertIn(f"differs at disk offset {offset} ", r.stdout)

    def test_flipped_byte_in_first_part_is_found_at_its_offset(self):
        self.flipped_disk_reports(17 * MiB + 12345, "--all")

    def test_flipped_byte_in_tail_is_named_by_its_disk_offset(self):
        self.flipped_disk_reports(self.sim.size - 7, "--size", str(20 * MiB + 1536))

    def test_damaged_archive_fails(self):
        image = self.sim.path("card.zip")
        r = run(self.sim, "backup", "1", image, "--all", "--compress")
        self.ok("restore", image, "2", "--all", "--yes")
        with open(image, "r+b") as f:
            f.seek(os.path.getsize(image) // 2)
            b = f.read(1)
            f.seek(-1, 1)
            f.write(bytes([b[0] ^ 0xFF]))
        self.expect(1, "verify", image, "2", "--all")


class ExitCodes(CliTest):
    def test_usage_errors(self):
        for args in (["backup", "1"], ["frobnicate"], ["backup", "1", "x.bin", "--size", "12k"],
                     ["backup", "1", "x.bin", "--size", "-512"], ["backup", "1", "x", "--all", "--size", "512"],
                     ["restore", "x.bin", "2", "--compress"], ["backup", "1", "x.bin", "--card", "cf"],
                     ["info", "9"]):
            with self.subTest(args=args):
                self.expect(2, *args)

    def test_refusals_write_nothing(self):
        image = self.sim.path("card.bin")
        cases = [
            (["backup", "1", image, "--size", "1000"], "(Specified size : 1000)"),
            (["backup", "1", image, "--card", "cfast"], "The specified file cannot be created."),
            (["backup", "1", "E:\\card.bin", "--all"], "Cannot select the same drive."),
            (["backup", "0", image, "--all"], "running system"),
            (["restore", self.sim.path("missing.bin"), "2", "--all", "--yes"], "Specified file does not exist."),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                r = self.expect(3, *args)
                self.assertIn(text, r.stderr)
                self.assertFalse(os.path.exists(image))
        self.assertEqual(self.sim.read("target.img"), bytes(self.sim.size))

    def test_existing_image_needs_yes_without_terminal(self):
        image = self.sim.path("card.bin")
        self.sim.write("card.bin", b"keep me")
        r = self.expect(3, "backup", "1", image, "--all")
        self.assertIn("Specified file already exists.", r.stderr)
        self.assertEqual(contents(image), b"keep me")
        self.ok("backup", "1", image, "--all", "--yes")

    def test_restore_needs_yes_without_terminal(self):
        self.sim.write("card.bin", self.source)
        r = self.expect(3, "restore", self.sim.path("card.bin"), "2", "--all")
        self.assertIn("Data will be recovered in the Unkown drive", r.stderr)
        self.assertEqual(self.sim.read("target.img"), bytes(self.sim.size))

    def test_restore_too_large_and_image_on_the_card(self):
        self.sim.write("big.bin", bytes(self.sim.size + 512))
        r = self.expect(3, "restore", self.sim.path("big.bin"), "2", "--all", "--yes")
        self.assertIn("Size of the data to be recovered is too large.", r.stderr)
        os.makedirs(self.sim.path("volumes/E"), exist_ok=True)
        self.sim.write("volumes/E/card.bin", self.source)
        r = self.expect(3, "restore", "e:\\card.bin", "1", "--all", "--yes")
        self.assertIn("Cannot select the same drive.", r.stderr)

    def test_insufficient_space(self):
        self.sim.cleanup()
        self.sim = SimulatedFolder(extra="volume D disk=0 free=1000")
        self.expect(3, "backup", "1", "D:\\card.bin", "--all")
        self.assertFalse(os.path.exists(self.sim.path("volumes/D/card.bin")))

    def test_disk_in_use(self):
        r = self.expect(4, "backup", "3", self.sim.path("card.bin"), "--all")
        self.assertIn("Specified drive is being used.", r.stderr)
        self.assertFalse(os.path.exists(self.sim.path("card.bin")), "empty image left behind")

    def test_read_failure_deletes_the_image(self):
        self.sim.cleanup()
        self.sim = SimulatedFolder(extra=f"fault disk=1 read-error-at={30 * MiB}")
        image = self.sim.path("card.bin")
        r = self.expect(1, "backup", "1", image, "--all")
        self.assertIn("Read Error.", r.stderr)
        self.assertIn("Failed to backup the data.", r.stderr)
        self.assertFalse(os.path.exists(image))

    def test_write_failure_reports_write_error(self):
        self.sim.cleanup()
        self.sim = SimulatedFolder(extra=f"fault disk=2 flip-on-write-at={5 * MiB}")
        self.sim.write("card.bin", pattern(self.sim.size, 3))
        r = self.expect(1, "restore", self.sim.path("card.bin"), "2", "--all", "--yes")
        self.assertIn("Write Error.", r.stderr)
        self.assertIn("Failed to recovery the data.", r.stderr)


def wait_for(condition, seconds):
    """Polls `condition` until it holds or `seconds` have passed; returns its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.01)


CANCELLING = "Cancelling: waiting for the drive to finish its current transfer."
INCOMPLETE = "The drive is left incomplete: recover the data onto it again before using it."


def partitioned_card(size, seed):
    """A card with a partition table in its first sectors and a volume from 1 MiB on."""
    start = bytearray(MiB)
    start[446] = 0x80
    start[450] = 0x0C
    start[510:512] = b"\x55\xAA"
    return bytes(start) + pattern(size - MiB, seed)


class StuckCard(unittest.TestCase):
    """A card that stops answering in the middle of a transfer: a stall in the manifest,
    released by deleting its marker file."""

    def start(self, extra, command):
        self.sim = SimulatedFolder(extra=extra)
        self.addCleanup(self.sim.cleanup)
        self.sim.write("source.img", pattern(self.sim.size, 1))
        self.sim.write("target.img", partitioned_card(self.sim.size, 2))
        self.image = self.sim.path("card.bin")
        if command == "restore":
            self.sim.write("card.bin", pattern(self.sim.size, 3))
            args = ["restore", self.image, "2", "--all", "--yes"]
        else:
            args = ["backup", "1", self.image, "--all"]
        self.err_path = self.sim.path("stderr.txt")
        err_file = open(self.err_path, "w")
        self.addCleanup(err_file.close)
        self.p = subprocess.Popen([CLI, "--simulate", self.sim.dir, *args],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=err_file)
        self.addCleanup(self.p.kill)

    def err(self):
        with open(self.err_path) as f:
            return f.read()

    def wait_for_stall(self, marker):
        self.assertTrue(wait_for(lambda: os.path.exists(self.sim.path(marker)), 60),
                        "the transfer never reached the stall: " + self.err())

    def first_ctrl_c_is_answered_at_once(self):
        self.p.send_signal(signal.SIGINT)
        self.assertTrue(wait_for(lambda: CANCELLING in self.err(), 1.0),
                        "the first Ctrl-C was not answered within a second: " + self.err())
        self.assertIsNone(self.p.poll(), "ended although the card still holds the worker")

    def test_second_ctrl_c_while_the_card_never_answers_quits_at_once(self):
        self.start("fault disk=1 stall-read-at=%d" % (20 * MiB), "backup")
        self.wait_for_stall("stalled-disk-1")
        self.first_ctrl_c_is_answered_at_once()
        self.p.send_signal(signal.SIGINT)
        try:
            code = self.p.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            self.fail("the second Ctrl-C did not end the program within a second: " + self.err())
        self.assertEqual(code, 130, self.err())
        self.assertIn("Quit without waiting for the drive.", self.err())
        self.assertFalse(os.path.exists(self.image + ".partial"), "the partial image was left")

    def test_ctrl_c_while_the_card_is_stuck_waits_for_it_then_cleans_up(self):
        self.start("fault disk=1 stall-read-at=%d" % (20 * MiB), "backup")
        self.wait_for_stall("stalled-disk-1")
        self.first_ctrl_c_is_answered_at_once()
        os.remove(self.sim.path("stalled-disk-1"))  # the card answers again
        self.assertEqual(self.p.wait(timeout=60), 130, self.err())
        self.assertIn("Interrupted: the operation was cancelled.", self.err())
        self.assertFalse(os.path.exists(self.image), "a partial image was left behind")

    def test_interrupted_restore_says_the_card_is_incomplete_and_leaves_its_start_zero(self):
        self.start("fault disk=2 stall-write-at=%d" % (24 * MiB), "restore")
        self.wait_for_stall("stalled-disk-2")
        self.first_ctrl_c_is_answered_at_once()
        os.remove(self.sim.path("stalled-disk-2"))
        self.assertEqual(self.p.wait(timeout=60), 130, self.err())
        self.assertIn(INCOMPLETE, self.err())
        self.assertEqual(self.sim.read("target.img", 0, MiB), bytes(MiB),
                         "an interrupted card still carries a partition table")
        self.assertEqual(self.sim.read("target.img", MiB, 8 * MiB), self.sim.read("card.bin", MiB, 8 * MiB))

    def test_failed_restore_says_the_card_is_incomplete_and_leaves_its_start_zero(self):
        self.start("fault disk=2 write-error-at=%d" % (24 * MiB), "restore")
        self.assertEqual(self.p.wait(timeout=60), 1, self.err())
        self.assertIn("Write Error.", self.err())
        self.assertIn(INCOMPLETE, self.err())
        self.assertEqual(self.sim.read("target.img", 0, MiB), bytes(MiB),
                         "a failed card still carries a partition table")


class Interrupt(unittest.TestCase):
    def test_ctrl_c_during_backup_leaves_no_image(self):
        sim = SimulatedFolder(size=1024 * MiB, extra="fault disk=1 short-reads=4096")
        try:
            image = sim.path("card.bin")
            p = subprocess.Popen([CLI, "--simulate", sim.dir, "backup", "1", image, "--all"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
            deadline = time.time() + 30
            while time.time() < deadline and (not os.path.exists(image) or os.path.getsize(image) == 0):
                time.sleep(0.02)
            self.assertTrue(os.path.exists(image), "the backup never started")
            p.send_signal(signal.SIGINT)
            _, err = p.communicate(timeout=60)
            self.assertEqual(p.returncode, 130, err)
            self.assertFalse(os.path.exists(image), "a partial image was left behind")
        finally:
            sim.cleanup()


class Listing(CliTest):
    def test_json_list_parses_and_leaves_out_the_system_disk(self):
        r = self.ok("list", "--json")
        disks = json.loads(r.stdout)
        self.assertEqual([d["disk"] for d in disks], [1, 2, 3])
        first = disks[0]
        self.assertEqual(first["volumes"], ["E"])
        self.assertEqual(first["size"], self.sim.size)
        self.assertTrue(first["removable"])
        self.assertEqual(first["model"], "Source Card")
        self.assertTrue(os.path.samefile(first["device"], self.sim.path("source.img")))

    def test_info_by_number_and_path_agree(self):
        a = self.ok("info", "1", "--json").stdout
        b = self.ok("info", self.sim.path("source.img"), "--json").stdout
        self.assertEqual(json.loads(a), json.loads(b))


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
