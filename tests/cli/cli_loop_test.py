#!/usr/bin/env python3
"""Risk: orvane-cli on real block devices (loop devices) copying the wrong bytes, writing a
card whose file system is busy, or touching the disk that holds the running system."""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = None
MiB = 1024 * 1024


def skip_or_fail(reason):
    # A skipped root test on the CI machine hides the only check of the real backend.
    if os.environ.get("CI") == "true":
        raise SystemExit(f"FAIL: {reason} (CI=true does not allow skipping)")
    print(f"SKIP: {reason}")
    raise SystemExit(0)


def sh(*args, check=True):
    return subprocess.run(args, capture_output=True, text=True, check=check)


def contents(path, size=None):
    with open(path, "rb") as f:
        return f.read() if size is None else f.read(size)


class LoopDisk:
    """A file-backed loop device of `size` bytes holding `data`."""

    def __init__(self, folder, name, data):
        self.file = os.path.join(folder, name)
        with open(self.file, "wb") as f:
            f.write(data)
        self.device = sh("losetup", "--find", "--show", self.file).stdout.strip()

    def read(self):
        sh("blockdev", "--flushbufs", self.device, check=False)
        return contents(self.device)

    def detach(self):
        sh("losetup", "-d", self.device, check=False)


def cli(*args):
    return subprocess.run([CLI, "--include-loop", *args], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=300)


class LoopDevices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orvane-loop-", dir="/var/tmp")
        cls.size = 32 * MiB
        cls.data = random.Random(11).randbytes(cls.size)
        cls.source = LoopDisk(cls.folder, "source.img", cls.data)
        cls.target = LoopDisk(cls.folder, "target.img", bytes(cls.size))

    @classmethod
    def tearDownClass(cls):
        cls.source.detach()
        cls.target.detach()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def ok(self, *args):
        r = cli(*args)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r

    def test_list_shows_loop_devices_as_json(self):
        disks = json.loads(self.ok("list", "--json").stdout)
        devices = [d["device"] for d in disks]
        self.assertIn(self.source.device, devices)
        entry = disks[devices.index(self.source.device)]
        self.assertEqual(entry["size"], self.size)

    def test_raw_round_trip_and_verify_on_loop_devices(self):
        image = os.path.join(self.folder, "card.bin")
        self.ok("backup", self.source.device, image, "--all", "--yes")
        self.assertEqual(contents(image), self.data)
        self.ok("restore", image, self.target.device, "--all", "--yes")
        self.assertEqual(self.target.read(), self.data)
        self.ok("verify", image, self.target.device, "--all")
        offset = 3 * MiB + 77
        with open(self.target.device, "r+b") as f:
            f.seek(offset)
            f.write(bytes([self.data[offset] ^ 1]))
        sh("blockdev", "--flushbufs", self.target.device, check=False)
        r = cli("verify", image, self.target.device, "--all")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(f"differs at disk offset {offset} ", r.stdout)

    def test_compressed_round_trip_on_loop_devices(self):
        image = os.path.join(self.folder, "card.zip")
        r = cli("backup", self.source.device, image, "--all", "--compress", "--yes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.ok("restore", image, self.target.device, "--all", "--yes")
        self.assertEqual(self.target.read(), self.data)

    def test_system_disk_is_refused(self):
        root = os.stat("/").st_dev
        name = os.path.basename(os.path.realpath(f"/sys/dev/block/{os.major(root)}:{os.minor(root)}"))
        # Under device-mapper or RAID, the hardware disk beneath is the one that could be named.
        for _ in range(8):
            slaves = sorted(os.listdir(f"/sys/class/block/{name}/slaves")) \
                if os.path.isdir(f"/sys/class/block/{name}/slaves") else []
            if not slaves:
                break
            name = slaves[0]
        whole = os.path.basename(os.path.dirname(os.path.realpath(f"/sys/class/block/{name}")))
        disk = f"/dev/{name if not os.path.exists(f'/sys/class/block/{name}/partition') else whole}"
        if not os.path.exists(disk):
            self.skipTest(f"the system's disk has no node here ({disk})")
        r = cli("backup", disk, os.path.join(self.folder, "system.bin"), "--all", "--yes")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "system.bin")))


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    if os.geteuid() != 0:
        skip_or_fail("loop devices need root")
    if shutil.which("losetup") is None:
        skip_or_fail("losetup is not installed")
    probe = subprocess.run(["losetup", "--find"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip_or_fail("no loop device can be set up: " + probe.stderr.strip())
    unittest.main(verbosity=2)
