#!/usr/bin/env python3
"""Risk: list and info refused or empty for a user without root rights (so that "no card"
shows where a card is), a busy card listed without what uses it, the file system of a volume
not named, JSON that a script cannot parse (names that are not UTF-8), or a transfer run
without rights. The installed orvane-cli on loop devices, as root and as user nobody."""
import json
import os
import subprocess
import sys
import tempfile
import shutil
import unittest

from cli_loop_test import LoopDisk, PartitionedCard, sh, skip_or_fail

CLI = None
MiB = 1024 * 1024
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
LABEL = "ORVCARD"


def cli(*args, rights=True):
    """The installed program in English; without `rights` as user nobody. Output as bytes:
    what is not UTF-8 must show, not be decoded away."""
    command = [CLI, "--include-loop", *args]
    env = dict(os.environ, LANG="C", LC_ALL="C", LANGUAGE="")
    return subprocess.run(command if rights else NOBODY + command, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300, cwd="/", env=env)


def text(r):
    return r.stdout.decode("utf-8", "replace") + r.stderr.decode("utf-8", "replace")


class Inventory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orvane-inventory-", dir="/var/tmp")
        cls.card = PartitionedCard(cls.folder, "card.img", 64 * MiB)
        try:
            sh("tune2fs", "-L", LABEL, cls.card.nodes[0])
            # A backing file whose name holds a byte that is not UTF-8. (Not a mount point:
            # every other program that reads the mount table as text would trip over it.)
            cls.odd = LoopDisk(cls.folder, "odd\udcff.img", bytes(8 * MiB))
        except BaseException:
            cls.card.detach()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.odd.detach()
        cls.card.detach()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_ok(self, *args, rights=True):
        r = cli(*args, rights=rights)
        self.assertEqual(r.returncode, 0, text(r))
        return r

    def listed(self, rights, device=None):
        """The card's entry in list --json, which must parse as strict UTF-8 JSON."""
        disks = json.loads(self.run_ok("list", "--json", rights=rights).stdout.decode("utf-8"))
        entries = [d for d in disks if d["device"] == (device or self.card.device)]
        self.assertEqual(len(entries), 1, disks)
        return entries[0]

    def test_json_is_utf8_when_a_backing_file_name_is_not(self):
        for rights in (True, False):
            with self.subTest(rights=rights):
                entry = self.listed(rights, self.odd.device)
                self.assertEqual(entry["size"], 8 * MiB)
                self.assertEqual(entry["model"], os.path.join(self.folder, "odd?.img"))

    def test_list_and_info_json_without_rights_show_size_kind_and_mount_point(self):
        part = self.card.name + "p1"
        mount = {"volume": part, "mount_point": self.card.mount_point}
        for command in (["list", "--json"], ["info", self.card.device, "--json"]):
            with self.subTest(command=command):
                r = self.run_ok(*command, rights=False)
                found = json.loads(r.stdout.decode("utf-8"))
                entry = found if command[0] == "info" else \
                    [d for d in found if d["device"] == self.card.device][0]
                self.assertEqual(entry["size"], 64 * MiB)
                self.assertEqual(entry["attached"], "loop")
                self.assertEqual(entry["volumes"], [part, self.card.name + "p2"])
                self.assertIn(mount, entry["mounted"])
                # What only rights can tell is unknown, never a guess.
                self.assertIsNone(entry["in_use"])
                self.assertIsNone(entry["held_by_other_program"])
                self.assertEqual([(f["probed"], f["type"], f["label"]) for f in entry["file_systems"]],
                                 [(False, None, None)] * 2)

    def test_list_and_info_text_without_rights_show_the_card(self):
        mount_point = self.card.mount_point
        for command, expected in (
                (["list"], [self.card.device, "64.00MB", " loop ",
                            f"{self.card.name}p1: mounted at {mount_point}",
                            "Without root rights, whether a disk is in use"]),
                (["info", self.card.device], [f"Device:    {self.card.device}",
                                              "Kind:      loop",
                                              f"Size:      {64 * MiB} bytes (64.00MB)",
                                              "In use:    known only with root rights",
                                              f"{self.card.name}p1 (mounted at {mount_point})"])):
            with self.subTest(command=command):
                out = text(self.run_ok(*command, rights=False))
                for part in expected:
                    self.assertIn(part, out)
                self.assertNotIn(LABEL, out, "the label cannot be read without rights")

    def test_with_rights_the_file_system_and_its_label_show(self):
        entry = self.listed(rights=True)
        first = entry["file_systems"][0]
        self.assertEqual((first["probed"], first["type"], first["label"]), (True, "ext4", LABEL))
        self.assertIsNotNone(first["uuid"])
        self.assertEqual(entry["in_use"], False)
        out = text(self.run_ok("list"))
        self.assertIn(f'{self.card.name}p1: ext4, label "{LABEL}", mounted at '
                      f'{self.card.mount_point}', out)
        self.assertNotIn("Without root rights", out)

    def test_rights_change_only_the_facts_that_need_them(self):
        without, with_rights = self.listed(rights=False), self.listed(rights=True)
        for key in ("disk", "device", "volumes", "mounted", "size", "removable", "model",
                    "attached", "holders", "swap"):
            with self.subTest(key=key):
                self.assertEqual(without[key], with_rights[key])

    def test_a_read_only_disk_is_offered_to_either_user_marked_read_only(self):
        # A write-protected card can be backed up: listed, and marked so that no one plans
        # a restore onto it.
        backing = os.path.join(self.folder, "locked.img")
        with open(backing, "wb") as f:
            f.write(bytes(4 * MiB))
        device = sh("losetup", "--find", "--show", "--read-only", backing).stdout.strip()
        self.addCleanup(sh, "losetup", "-d", device, check=False)
        for rights in (True, False):
            with self.subTest(rights=rights):
                r = self.run_ok("list", "--json", rights=rights)
                disks = {d["device"]: d for d in json.loads(r.stdout.decode("utf-8"))}
                self.assertIs(disks[self.card.device]["read_only"], False)
                self.assertIn(device, disks)
                self.assertIs(disks[device]["read_only"], True)

    def test_transfers_without_rights_exit_4_and_write_nothing(self):
        image = os.path.join(self.folder, "nobody.bin")
        for command in (["backup", self.card.device, image, "--all", "--yes"],
                        ["restore", image, self.card.device, "--all", "--yes"],
                        ["verify", image, self.card.device, "--all"]):
            with self.subTest(command=command[0]):
                r = cli(*command, rights=False)
                self.assertEqual(r.returncode, 4, text(r))
                self.assertFalse(os.path.exists(image))
                self.assertTrue(self.card.is_mounted(), "nothing was unmounted")


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    if os.geteuid() != 0:
        skip_or_fail("loop devices and a second user need root")
    for tool in ("losetup", "setpriv", "tune2fs"):
        if shutil.which(tool) is None:
            skip_or_fail(tool + " is not installed")
    probe = subprocess.run(["losetup", "--find"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip_or_fail("no loop device can be set up: " + probe.stderr.strip())
    unittest.main(verbosity=2)
