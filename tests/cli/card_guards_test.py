#!/usr/bin/env python3
# Risk: a card another run is writing is waited for and then overwritten; a write-protected card is hidden or written; info and the transfers disagree on "in use" or on a partition; a disk number that moved makes a script copy from or write onto another disk.
"""orvane-cli's guards of a card on loop devices, some over faulty_card_fs.py. Needs root,
loop devices and FUSE; skipped with the reason otherwise (a failure under CI=true).

    card_guards_test.py ORVANE_CLI [unittest arguments]
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faulty_card_test as faulty  # noqa: E402  (FaultyCard needs its module's settings)
from cli_loop_test import LoopDisk, PartitionedCard, contents, partition_nodes, sh  # noqa: E402
from faulty_card_test import NO_HANG, FaultyCard, cli, wait_for  # noqa: E402

MiB = 1024 * 1024
CARD_SIZE = 16 * MiB
# A refusal that reads nothing comes in moments; a command that waits for the card it was
# refused instead waits here until the first command's stalled read is released.
REFUSED_WITHIN = 60
HELD = "The disk is held by another program."


def cli_within(seconds, *args):
    try:
        return subprocess.run([faulty.CLI, "--include-loop", *args], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=seconds)
    except subprocess.TimeoutExpired as e:
        raise AssertionError(f"orvane-cli {' '.join(args)} was not refused within {seconds} s: "
                             "it waited for the card another command holds") from e


def listed(device):
    """`list --json`'s entry of `device`, None when the list does not show it."""
    r = cli("list", "--json")
    if r.returncode != 0:
        raise AssertionError("orvane-cli list --json: " + r.stderr)
    return next((d for d in json.loads(r.stdout) if d["device"] == device), None)


def device_bytes(device):
    sh("blockdev", "--flushbufs", device, check=False)
    return contents(device)


class ReadOnlyLoopDisk(LoopDisk):
    """A loop device made read-only (`losetup -r`): a card with its lock switch on."""

    def __init__(self, folder, name, data):
        self.file = os.path.join(folder, name)
        with open(self.file, "wb") as f:
            f.write(data)
        self.device = sh("losetup", "--find", "--show", "--read-only", self.file).stdout.strip()


class GuardTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvane-guards-", dir="/var/tmp")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_file(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def loop_disk(self, name, data, kind=LoopDisk):
        disk = kind(self.folder, name, data)
        self.addCleanup(disk.detach)
        return disk


class HeldCardIsRefused(GuardTest):
    """A second command on a card the first holds is refused (4) before it reads the card or
    waits for it: the first is stalled in a read of the card, and every read of that loop
    device waits behind it, so a second command that probed the card's volumes or waited for
    them first would not be refused until the first one ended."""

    def partitioned_bytes(self):
        """A card's bytes with two partitions, as cards come: the volumes a command probes."""
        layout = self.write_file("layout.img", random.Random(1).randbytes(CARD_SIZE))
        r = subprocess.run(["sfdisk", "-q", layout], input="label: dos\n,8M,83\n,,83\n",
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, "sfdisk: " + r.stderr)
        return contents(layout)

    def test_second_command_on_a_held_card_is_refused_and_the_first_goes_on(self):
        card_data = self.partitioned_bytes()
        first_image = self.write_file("first.bin", random.Random(2).randbytes(CARD_SIZE))
        second_image = self.write_file("second.bin", random.Random(3).randbytes(CARD_SIZE))
        firsts = [  # (what, the first command, what the card or image holds at its end)
            ("restore", ["restore", first_image], "card"),
            ("backup", ["backup"], "image"),
        ]
        for what, first, result in firsts:
            with self.subTest(first=what):
                card = FaultyCard(card_data, f"stall-read-at={CARD_SIZE // 2 + 4096}",
                                  "stall-seconds=600")
                self.addCleanup(card.close)
                nodes = []
                self.addCleanup(lambda n=nodes: [os.unlink(x) for x in n if os.path.exists(x)])
                partition_nodes(card.device, 2, nodes)
                backup_image = os.path.join(card.images, "first-backup.bin")
                args = first + ([card.device, backup_image] if what == "backup" else [card.device])
                log = open(self.path(f"first-{what}.log"), "w+")
                self.addCleanup(log.close)
                process = subprocess.Popen([faulty.CLI, "--include-loop", *args, "--all", "--yes"],
                                           stdin=subprocess.DEVNULL, stdout=log, stderr=log)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())

                def said():
                    log.seek(0)
                    return log.read()
                wait_for(lambda: card.stalled() or process.poll() is not None, NO_HANG,
                         f"the first {what} reads the card", said)
                self.assertIsNone(process.poll(), "the first command ended: " + said())

                new_image = os.path.join(card.images, "second-backup.bin")
                seconds = [["restore", second_image, card.device],
                           ["backup", card.device, new_image]]
                for second in seconds:
                    r = cli_within(REFUSED_WITHIN, *second, "--all", "--yes")
                    self.assertEqual(r.returncode, 4, r.stdout + r.stderr)
                    self.assertIn(HELD, r.stderr)
                self.assertFalse(os.path.exists(new_image) or
                                 os.path.exists(new_image + ".partial"))

                card.release()
                process.wait(timeout=NO_HANG)
                self.assertEqual(process.returncode, 0, said())
                if result == "card":
                    self.assertTrue(device_bytes(card.device) == contents(first_image),
                                    "the card is not the first restore's image")
                else:
                    self.assertTrue(contents(backup_image) == card_data,
                                    "the first backup's image is not the card")
                card.close()


class WriteProtectedCard(GuardTest):
    def test_listed_read_only_backed_up_and_never_written(self):
        data = random.Random(4).randbytes(8 * MiB)
        card = self.loop_disk("locked.img", data, ReadOnlyLoopDisk)
        entry = listed(card.device)
        self.assertIsNotNone(entry, "a write-protected card is missing from the list")
        self.assertIs(entry["read_only"], True)
        text = cli("list")
        self.assertRegex(text.stdout, rf"{card.device}.*\n(\s+.*\n)*\s+read-only \(write-protected\)")
        info = cli("info", card.device)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertRegex(info.stdout, r"Read-only:\s+yes")

        image = self.path("locked-copy.bin")
        r = cli("backup", card.device, image, "--all", "--yes")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(contents(image) == data, "the image is not the card")

        other = self.write_file("other.bin", random.Random(5).randbytes(8 * MiB))
        for dry_run in ([], ["--dry-run"]):
            with self.subTest(dry_run=dry_run):
                r = cli("restore", other, card.device, "--all", "--yes", *dry_run)
                self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
                self.assertIn("the card is write-protected (its lock switch?)", r.stderr)
                self.assertTrue(contents(card.file) == data, "the write-protected card changed")
                self.assertTrue(device_bytes(card.device) == data)


class InfoAgreesWithTheTransfers(GuardTest):
    """info's "in use" and its refusal of a partition are the transfers' own judgements."""

    def test_busy_volume_and_partition_get_one_verdict(self):
        card = PartitionedCard(self.folder, "busy.img", 32 * MiB)
        self.addCleanup(card.detach)
        image = self.write_file("small.bin", bytes(4 * MiB))
        worker = subprocess.Popen(["sleep", "600"], cwd=card.mount_point)
        self.addCleanup(worker.wait)
        self.addCleanup(worker.kill)
        busy = f"is in use by sleep (pid {worker.pid})"
        dry_runs = [["backup", card.device, self.path("new.bin")],
                    ["restore", image, card.device]]
        for state in ("busy", "free"):
            with self.subTest(state):
                if state == "free":
                    worker.kill()
                    worker.wait()
                info = cli("info", card.device, "--json")
                self.assertEqual(info.returncode, 0, info.stderr)
                facts = json.loads(info.stdout)
                self.assertIs(facts["in_use"], state == "busy")
                text = cli("info", card.device).stdout
                self.assertRegex(text, r"In use:\s+" + ("yes" if state == "busy" else "no"))
                for args in dry_runs:
                    r = cli(*args, "--all", "--yes", "--dry-run")
                    self.assertEqual(r.returncode, 4 if state == "busy" else 0,
                                     r.stdout + r.stderr)
                    if state == "busy":
                        self.assertIn(busy, r.stderr)
                        self.assertIn(busy, facts["in_use_reasons"])
                        self.assertIn(busy, text)
                self.assertTrue(card.is_mounted(), "a dry run or info unmounted the card")

        partition = card.nodes[0]
        for args in (["info", partition], ["info", partition, "--json"],
                     ["backup", partition, self.path("part.bin"), "--all", "--yes", "--dry-run"],
                     ["restore", image, partition, "--all", "--yes", "--dry-run"]):
            with self.subTest(args[0], partition=True):
                r = cli(*args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(f"{partition} is a partition; name its disk ({card.device})",
                              r.stderr)


class UnattendedNumbers(GuardTest):
    """A command that asks no one names its card by a name that stays with it."""

    def by_id_link(self, device):
        """A link under /dev/disk/by-id to `device`, as udev makes them (none run here);
        removed again, with the folders made for it."""
        made = []
        for folder in ("/dev/disk", "/dev/disk/by-id"):
            if not os.path.isdir(folder):
                os.mkdir(folder)
                made.append(folder)
        link = f"/dev/disk/by-id/orvane-test-{os.getpid()}-{os.path.basename(device)}"
        os.symlink(device, link)
        self.addCleanup(lambda: [os.rmdir(f) for f in reversed(made) if not os.listdir(f)])
        self.addCleanup(os.unlink, link)
        return link

    def test_bare_number_refused_unattended_and_stable_names_accepted(self):
        data = random.Random(6).randbytes(4 * MiB)
        card = self.loop_disk("named.img", data)
        entry = listed(card.device)
        if entry is None:
            self.skipTest(f"{card.device} has no number: `list` shows ten disks")
        number = str(entry["disk"])
        self.assertEqual(entry["stable_name"], card.device, "no by-id link: the device path")
        link = self.path("card-link")
        os.symlink(card.device, link)
        image = self.write_file("restore.bin", random.Random(7).randbytes(4 * MiB))
        cases = [  # (what, arguments, exit code)
            ("backup by number, --yes", ["backup", number, self.path("a.bin"), "--yes"], 2),
            ("backup by number, no terminal", ["backup", number, self.path("b.bin")], 2),
            ("backup by number, JSON progress",
             ["backup", number, self.path("c.bin"), "--progress", "json"], 2),
            ("restore by number, --yes", ["restore", image, number, "--yes"], 2),
            ("backup by device path", ["backup", card.device, self.path("d.bin"), "--yes"], 0),
            ("backup by a link", ["backup", link, self.path("e.bin"), "--yes"], 0),
        ]
        for what, args, code in cases:
            with self.subTest(what):
                r = cli(*args, "--all")
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                if code == 2:
                    self.assertIn(f"disk {number} is a place in the list", r.stderr)
                    self.assertIn(card.device, r.stderr, "the refusal names the path to use")
                    self.assertTrue(contents(card.file) == data, "the card changed")
                    if args[0] == "backup":
                        self.assertFalse(os.path.exists(args[2]), "an image was made")
                else:
                    self.assertTrue(contents(args[2]) == data, "the image is not the card")

        by_id = self.by_id_link(card.device)
        self.assertEqual(listed(card.device)["stable_name"], by_id)
        self.assertIn(f"stable name: {by_id}", cli("list").stdout)
        r = cli("backup", number, self.path("f.bin"), "--all", "--yes")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn(by_id, r.stderr, "the refusal names the by-id link to use")
        r = cli("restore", image, by_id, "--all", "--yes")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(device_bytes(card.device) == contents(image), "the card is not the image")


if __name__ == "__main__":
    faulty.CLI = os.path.abspath(sys.argv.pop(1))
    faulty.require_root_loop_devices_and_fuse()
    unittest.main(verbosity=2)
