#!/usr/bin/env python3
"""Risk: orvane-cli copying the wrong bytes, reporting success for a failure, writing where it
must refuse, leaving a file under the image's name when killed or interrupted, destroying the
previous image, letting two backups write one image, or answering with the wrong exit code."""
import errno
import hashlib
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
{system}
disk 1 file=source.img size={size} removable=yes model=Source_Card
volume E disk=1
disk 2 file=target.img size={size} removable=yes
disk 3 file=held.img size={size} held=yes
{extra}
"""
# The system volume C: on disk 0 alone, or mirrored over disks 0 and 4.
SYSTEM = "volume C disk=0 type=fixed"
MIRRORED_SYSTEM = "volume C disk=0 type=fixed mirror=4\ndisk 4 file=mirror.img size=8388608"


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def pattern(size, seed):
    return random.Random(seed).randbytes(size)


class SimulatedFolder:
    def __init__(self, size=48 * MiB, extra="", system=SYSTEM):
        self.dir = tempfile.mkdtemp(prefix="orvane-cli-", dir=os.environ.get("ORVANE_TEST_TMP"))
        self.size = size
        self.system = system
        self.set_faults(extra)

    def set_faults(self, extra):
        """Rewrites the manifest; a run started afterwards reads the new one."""
        with open(self.path("disks.conf"), "w") as f:
            f.write(MANIFEST.format(size=self.size, extra=extra, system=self.system))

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


def start(folder, *args):
    return subprocess.Popen([CLI, "--simulate", folder.dir, *args], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def wait_until(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting: {what}")
        time.sleep(0.02)


def children_of(pid):
    """The pids of the running processes whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rpartition(")")[2].split()
        except OSError:
            continue  # ended while we looked
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


# Disk 1 read slowly (every read of at most 1 MiB takes 120 ms, about 6 s for 48 MiB): a
# backup that is still running when the test acts on it.
SLOW_SOURCE = "fault disk=1 short-reads=1048576 read-delay-ms=120"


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

    def test_backup_prints_the_sha256_that_its_file_beside_the_image_records(self):
        for form in ([], ["--compress"]):
            image = self.sim.path("card.bin")
            r = self.ok("backup", "1", image, "--all", "--yes", *form)
            digest = hashlib.sha256(contents(image)).hexdigest()
            self.assertIn(f"SHA-256: {digest}\n", r.stdout, form)
            with open(image + ".sha256") as f:
                self.assertEqual(f.read(), f"{digest}  card.bin\n", form)
            # A changed image is refused by the restore, whose proof no longer matches.
            with open(image, "r+b") as f:
                f.seek(os.path.getsize(image) - 10)
                byte = f.read(1)
                f.seek(-1, os.SEEK_CUR)
                f.write(bytes([byte[0] ^ 0x01]))
            r = run(self.sim, "restore", image, "2", "--all", "--yes")
            self.assertNotEqual(r.returncode, 0, form)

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
        # Its SHA-256 file, written by the backup, refuses it before the card is read.
        r = self.expect(3, "verify", image, "2", "--all")
        self.assertIn("SHA-256", r.stderr)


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
        # A system volume mirrored over disks 0 and 4, with data on both disks, and an image
        # that would fit them.
        mirrored = SimulatedFolder(system=MIRRORED_SYSTEM)
        self.addCleanup(mirrored.cleanup)
        for disk in ("system.img", "mirror.img"):
            mirrored.write(disk, pattern(8 * MiB, 5))
        mirrored.write("copy.bin", pattern(8 * MiB, 6))
        cases = [
            (self.sim, ["backup", "1", image, "--size", "1000"], "(Specified size : 1000)"),
            (self.sim, ["backup", "1", image, "--card", "cfast"], "The specified file cannot be created."),
            # Why, under the message: the card is below the default size, or the size given
            # is above the card; named with this command line's own options.
            (self.sim, ["backup", "1", image],
             "The specified file cannot be created.\n\nThe card (50,331,648 bytes) is smaller "
             "than the 1,019,215,872 bytes copied by default: start the program with --all to "
             "copy the whole card."),
            (self.sim, ["backup", "1", image, "--size", str(64 * MiB)],
             "The specified file cannot be created.\n\nThe size given with --size (67,108,864 "
             "bytes) is larger than the card (50,331,648 bytes)."),
            (self.sim, ["backup", "1", "E:\\card.bin", "--all"], "Cannot select the same drive."),
            (self.sim, ["backup", "0", image, "--all"], "running system"),
            (self.sim, ["restore", self.sim.path("missing.bin"), "2", "--all", "--yes"],
             "Specified file does not exist."),
            # Nothing written: refused (3), not failed, with the system's reason.
            (self.sim, ["backup", "1", self.sim.path("no-such-folder/card.bin"), "--all"],
             "The specified file cannot be created.\n\ncreate "),
            (mirrored, ["restore", mirrored.path("copy.bin"), mirrored.path("system.img"),
                        "--all", "--yes"], "running system"),
            (mirrored, ["restore", mirrored.path("copy.bin"), "4", "--all", "--yes"],
             "running system"),
        ]
        for sim, args, text in cases:
            disks = {name: sim.read(name) for name in os.listdir(sim.dir) if name.endswith(".img")}
            with self.subTest(args=args):
                r = run(sim, *args)
                self.assertEqual(r.returncode, 3, f"{args}: {r.stdout}{r.stderr}")
                self.assertIn(text, r.stderr)
                self.assertFalse(os.path.exists(image))
                for name, before in disks.items():
                    self.assertEqual(sim.read(name), before, f"{name} was written")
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
        # The disk without a volume is named by what identifies it.
        self.assertIn("Data will be recovered in the target.img "
                      "(Simulated disk, 48.00MB, SD/MMC) drive", r.stderr)
        self.assertEqual(self.sim.read("target.img"), bytes(self.sim.size))

    def test_internal_disk_is_restored_only_with_its_own_option(self):
        self.sim.cleanup()
        self.sim = SimulatedFolder(extra="disk 5 file=data.img size=%d kind=internal" % (48 * MiB))
        self.sim.write("data.img", bytes(48 * MiB))
        self.sim.write("card.bin", self.source)
        r = self.expect(3, "restore", self.sim.path("card.bin"), "5", "--all", "--yes")
        self.assertIn("data.img (Simulated disk, 48.00MB, internal) is an internal disk", r.stderr)
        self.assertIn("--internal-ok", r.stderr)
        self.assertNotIn("Data will be recovered", r.stderr)
        self.assertEqual(self.sim.read("data.img"), bytes(48 * MiB))
        self.ok("restore", self.sim.path("card.bin"), "5", "--all", "--yes", "--internal-ok")
        self.assertEqual(self.sim.read("data.img"), self.source)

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
        # The message, then the system's reason under it.
        self.assertIn("Failed to backup the data.\n\nread at offset ", r.stderr)
        self.assertFalse(os.path.exists(image))
        self.assertFalse(os.path.exists(image + ".partial"))

    def test_failed_backup_keeps_the_previous_image(self):
        self.sim.set_faults(f"fault disk=1 read-error-at={30 * MiB}")
        image = self.sim.path("card.bin")
        self.sim.write("card.bin", b"previous image")
        self.expect(1, "backup", "1", image, "--all", "--yes")
        self.assertEqual(contents(image), b"previous image")
        self.assertFalse(os.path.exists(image + ".partial"))

    def test_full_target_volume_says_no_space_is_left(self):
        self.sim.cleanup()
        self.sim = SimulatedFolder(extra=f"fault image full-at={4 * MiB}")
        image = self.sim.path("card.bin")
        r = self.expect(1, "backup", "1", image, "--all")
        # The card was read well: the image could not be written.
        self.assertIn("Image Write Error: the image's volume is full.", r.stderr)
        self.assertNotIn("Read Error.", r.stderr)
        self.assertIn("Failed to backup the data.\n\n", r.stderr)
        self.assertIn(os.strerror(errno.ENOSPC), r.stderr)
        self.assertFalse(os.path.exists(image))
        self.assertFalse(os.path.exists(image + ".partial"))

    def test_write_failure_reports_write_error(self):
        self.sim.cleanup()
        self.sim = SimulatedFolder(extra=f"fault disk=2 flip-on-write-at={5 * MiB}")
        self.sim.write("card.bin", pattern(self.sim.size, 3))
        r = self.expect(1, "restore", self.sim.path("card.bin"), "2", "--all", "--yes")
        self.assertIn("Write Error.", r.stderr)
        self.assertIn("Failed to recovery the data.", r.stderr)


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
        wait_until(lambda: os.path.exists(self.sim.path(marker)),
                   "the transfer reaching the stall: " + self.err())

    def first_ctrl_c_is_answered_at_once(self):
        self.p.send_signal(signal.SIGINT)
        wait_until(lambda: CANCELLING in self.err(),
                   "the first Ctrl-C answered within a second: " + self.err(), seconds=1.0)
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


class RecoveryRefusals(CliTest):
    """Every refusal of a recovery or verification comes before anything touches the card."""

    def test_images_that_would_land_wrong_are_refused_and_the_card_is_untouched(self):
        card = pattern(self.sim.size, 7)  # a card with content (its partition table among it)
        self.sim.write("target.img", card)
        sd = str(20 * MiB)  # a first part and the card's last 512 bytes
        for name, size in (("tiny.bin", 100), ("short.bin", 10 * MiB), ("long.bin", 21 * MiB)):
            self.sim.write(name, pattern(size, 8))
        cases = [
            # The image's own size is never shown as the size the user gave.
            (["restore", self.sim.path("tiny.bin"), "2", "--size", sd, "--yes"],
             "The image holds only 100 bytes, fewer than the card's last 512 bytes"),
            (["restore", self.sim.path("short.bin"), "2", "--size", sd, "--yes"], "MODE=ALL"),
            (["restore", self.sim.path("long.bin"), "2", "--size", sd, "--yes"], "more than the 20971520 bytes"),
            (["verify", self.sim.path("short.bin"), "2", "--size", sd], "MODE=ALL"),
            (["verify", self.sim.path("tiny.bin"), "2", "--size", sd],
             "The image's size does not fit the range written onto the card."),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                r = self.expect(3, *args)
                self.assertIn(text, r.stderr)
                self.assertEqual(self.sim.read("target.img", 0, MiB), card[:MiB], "first MiB written")
                self.assertEqual(self.sim.read("target.img", self.sim.size - MiB), card[-MiB:],
                                 "last MiB written")
        self.assertEqual(self.sim.read("target.img"), card)

    def test_short_image_without_tail_says_how_much_of_the_card_it_covered(self):
        image = self.sim.path("part.bin")
        self.sim.write("part.bin", self.source[:10 * MiB])
        for args in (["restore", image, "2", "--all", "--yes"], ["verify", image, "2", "--all"]):
            with self.subTest(args=args):
                r = self.ok(*args)
                self.assertIn("The image covers 10.00MB of the 48.00MB card", r.stderr)
        self.assertEqual(self.sim.read("target.img", 0, 10 * MiB), self.source[:10 * MiB])
        whole = self.ok("verify", self.sim.path("source.img"), "1", "--all")
        self.assertNotIn("covers", whole.stderr)


class InterruptBeforeWriting(unittest.TestCase):
    def test_ctrl_c_while_the_card_volume_is_awaited_writes_nothing(self):
        # The target's volume is held by another program: the restore asks for it again and
        # again (about ten seconds) before it gives up. Ctrl-C must end that wait at once.
        sim = SimulatedFolder(extra="volume F disk=2 held=yes")
        try:
            card = pattern(sim.size, 7)
            sim.write("target.img", card)
            sim.write("card.bin", pattern(sim.size, 3))
            p = subprocess.Popen([CLI, "--simulate", sim.dir, "restore", sim.path("card.bin"), "2",
                                  "--all", "--yes"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            seen = ""
            while "Disk 2" not in seen:  # the summary printed just before the volume is taken
                line = p.stderr.readline()
                self.assertTrue(line, "the restore ended before it took the volume: " + seen)
                seen += line
            started = time.time()
            p.send_signal(signal.SIGINT)
            _, err = p.communicate(timeout=30)
            self.assertEqual(p.returncode, 130, seen + err)
            self.assertLess(time.time() - started, 5, "the interrupt waited for the volume")
            self.assertIn("nothing was written", err)
            self.assertEqual(sim.read("target.img"), card)
        finally:
            sim.cleanup()


def shell(folder, command):
    r = subprocess.run(command, shell=True, cwd=folder.dir, capture_output=True)
    if r.returncode != 0:
        raise AssertionError(f"{command}: {r.stderr.decode(errors='replace')}")


def patched(data, offset, value, width):
    return data[:offset] + value.to_bytes(width, "little") + data[offset + width:]


class NotUsableImages(CliTest):
    """Files that are no usable compressed image, each under the neutral name image.img so
    that only its bytes can tell what it is: restore must refuse it (exit 3) before the
    card is touched, and say what the file is."""

    content_size = 2 * MiB + 1000

    def setUp(self):
        super().setUp()
        self.card = pattern(self.sim.size, 7)
        self.sim.write("target.img", self.card)
        self.sim.write("content.bin", self.source[:self.content_size])

    def our_archive(self):
        """A compressed backup made by the program itself, in the plain (non-ZIP64) form."""
        self.ok("backup", "1", self.sim.path("made.zip"), "--size", str(self.content_size - 1000 + 512),
                "--compress", "--no-verify", "--yes")
        return self.sim.read("made.zip")

    def interrupted_backup(self):
        # The local header as the backup writes it first: CRC-32 and compressed size still 0.
        self.sim.write("image.img", patched(patched(self.our_archive(), 14, 0, 4), 18, 0, 4))
        return "the backup that made it was interrupted"

    def truncated_download(self):
        data = self.our_archive()
        name_length = int.from_bytes(data[26:28], "little")
        compressed = int.from_bytes(data[18:22], "little")
        self.sim.write("image.img", data[:30 + name_length + compressed // 2])
        return (f"its header says {compressed} bytes of compressed data follow, "
                f"but the file ends after {compressed // 2} of them")

    def made_by(self, command, says):
        return lambda: shell(self.sim, command) or says

    def cut_gzip(self, fits):
        """The content gzipped and cut short where the file's last four bytes (what a whole
        gzip file ends with: its length) read as a length that `fits` the card or not."""
        shell(self.sim, "gzip -1 -c content.bin > whole.gz")
        data = self.sim.read("whole.gz")
        for end in range(len(data) // 2, len(data) - 8):
            if (int.from_bytes(data[end - 4:end], "little") <= self.sim.size) == fits:
                self.sim.write("image.img", data[:end])
                return
        raise AssertionError("no cut of the right kind")

    def test_cut_gzip_is_named_as_cut_not_as_too_large(self):
        reason = "the file ends inside member 1's deflate data"
        # Its last bytes say more than the card holds: read through before anything is
        # written, and refused for what it is.
        self.cut_gzip(fits=False)
        for command in (["restore", self.sim.path("image.img"), "2", "--all", "--yes"],
                        ["verify", self.sim.path("image.img"), "2", "--all"]):
            with self.subTest(command=command[0]):
                r = run(self.sim, *command)
                self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
                self.assertIn("The file cannot be used as an image.", r.stderr)
                self.assertIn(reason, r.stderr)
                self.assertNotIn("larger than", r.stderr)
                self.assertEqual(self.sim.read("target.img"), self.card, "the card was written")
        # Its last bytes fit the card: found when read, the card left incomplete.
        self.cut_gzip(fits=True)
        r = run(self.sim, "restore", self.sim.path("image.img"), "2", "--all", "--yes")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn(reason, r.stderr)
        self.assertEqual(self.sim.read("target.img", 0, 512), bytes(512), "the card looks whole")

    def test_each_kind_is_refused_before_the_card_is_touched(self):
        rows = [
            ("interrupted compressed backup", self.interrupted_backup),
            ("streamed ZIP cut before its directory",
             self.made_by("zip -q -1 - - < content.bin | head -c 65536 > image.img",
                          "central directory, which repeats them, cannot be found")),
            ("encrypted entry", self.made_by("zip -q -1 -P secret image.img content.bin",
                                             "entry is encrypted")),
            ("truncated compressed image", self.truncated_download),
            ("gzip with unknown flags",
             self.made_by("gzip -1 -c content.bin > g.gz && python3 -c \"b = bytearray(open('g.gz', 'rb')"
                          ".read()); b[3] |= 0x20; open('image.img', 'wb').write(b)\"",
                          "sets flags that this program does not know")),
            ("xz cut before its index", self.made_by("xz -0 -c content.bin | head -c 4096 > image.img",
                                                     "the index at its end")),
        ]
        for kind, make in rows:
            with self.subTest(kind=kind):
                if os.path.exists(self.sim.path("image.img")):
                    os.remove(self.sim.path("image.img"))
                says = make()
                r = run(self.sim, "restore", self.sim.path("image.img"), "2", "--all", "--yes")
                self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
                self.assertIn("The file cannot be used as an image.", r.stderr)
                self.assertIn(says, r.stderr)
                self.assertNotIn("Writing is completed.", r.stderr)
                self.assertEqual(self.sim.read("target.img", 0, MiB), self.card[:MiB],
                                 "the card's first MiB was written")
                self.assertEqual(self.sim.read("target.img", self.sim.size - MiB), self.card[-MiB:],
                                 "the card's last MiB was written")


class Interrupt(CliTest):
    """A backup of the slow disk 1, acted on once it has written its first chunk."""

    def start_slow_backup(self, image, *extra):
        self.sim.set_faults(SLOW_SOURCE)
        p = start(self.sim, "backup", "1", image, "--all", *extra)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        wait_until(lambda: size_of(image + ".partial") > 0 or p.poll() is not None,
                   "the backup's first chunk")
        self.assertIsNone(p.poll(), "the backup ended before the test could act on it")
        self.assertFalse(os.path.exists(image), "the image has its name before it is complete")
        return p

    def test_interrupt_signals_cancel_and_leave_no_image(self):
        # SIGHUP: the terminal closed or the SSH session dropped.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                image = self.sim.path(f"card-{sig.name}.bin")
                p = self.start_slow_backup(image)
                p.send_signal(sig)
                _, err = p.communicate(timeout=60)
                self.assertEqual(p.returncode, 130, err)
                self.assertIn("Interrupted", err)
                self.assertFalse(os.path.exists(image))
                self.assertFalse(os.path.exists(image + ".partial"),
                                 "a partial image was left behind")

    def test_killed_backup_leaves_only_a_partial_file_that_the_next_run_replaces(self):
        image = self.sim.path("card.bin")
        p = self.start_slow_backup(image)
        p.kill()  # SIGKILL: nothing of the program runs any more, as after a crash or power cut
        p.communicate(timeout=60)
        self.assertFalse(os.path.exists(image),
                         "a killed backup left a file under the image's name")
        self.assertTrue(os.path.exists(image + ".partial"))
        self.sim.set_faults("")
        self.ok("backup", "1", image, "--all")
        self.assertEqual(contents(image), self.source)
        self.assertFalse(os.path.exists(image + ".partial"))
        self.ok("verify", image, "1", "--all")

    def test_second_backup_into_the_same_image_is_refused_while_the_first_runs(self):
        image = self.sim.path("card.bin")
        first = self.start_slow_backup(image)
        # Disk 2 is blank: had the second written the file, the image would match neither card.
        r = self.expect(4, "backup", "2", image, "--all", "--yes")
        self.assertIn("Another backup is writing the specified file.", r.stderr)
        self.assertIsNone(first.poll(), "the first backup ended before the second was refused")
        _, err = first.communicate(timeout=120)
        self.assertEqual(first.returncode, 0, err)
        self.assertEqual(contents(image), self.source)
        self.assertFalse(os.path.exists(image + ".partial"))

    def test_partial_image_that_cannot_be_deleted_is_named(self):
        image = self.sim.path("card.bin")
        partial = image + ".partial"
        p = self.start_slow_backup(image)
        # The running backup keeps writing the moved file; a folder takes the partial name.
        os.rename(partial, self.sim.path("moved"))
        os.mkdir(partial)
        self.sim.write("card.bin.partial/kept", b"kept")
        p.send_signal(signal.SIGINT)
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 130, err)
        self.assertIn("The unfinished image file could not be deleted", err)
        self.assertIn(partial, err)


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
        self.assertEqual([d["attached"] for d in disks], ["sd", "sd", "usb"])
        self.assertTrue(os.path.samefile(first["device"], self.sim.path("source.img")))

    def test_info_by_number_and_path_agree(self):
        a = self.ok("info", "1", "--json").stdout
        b = self.ok("info", self.sim.path("source.img"), "--json").stdout
        self.assertEqual(json.loads(a), json.loads(b))


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
