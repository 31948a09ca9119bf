#!/usr/bin/env python3
"""Risk: orvane-cli on real block devices (loop devices) copying the wrong bytes, writing a
card whose file system is busy, refusing a card only because the desktop mounted it, leaving
a backed-up card unmounted (or mounted elsewhere or otherwise), mounting again a card it
overwrote, or touching the disk that holds the running system."""
import json
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_simulated_test import wait_until  # noqa: E402  (the one poll with a deadline)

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


def mounted_devices():
    """The device numbers (major, minor) of every mounted file system."""
    with open("/proc/self/mountinfo") as f:
        return {tuple(int(n) for n in line.split()[2].split(":")) for line in f}


def mounts_of(device_number):
    """Where the file system of device (major, minor) is mounted: (mount point, the mount's
    own options) for each mount, in the table's order."""
    with open("/proc/self/mountinfo") as f:
        fields = [line.split() for line in f]
    return [(f[4].encode().decode("unicode_escape"), f[5]) for f in fields
            if tuple(int(n) for n in f[2].split(":")) == device_number]


def partition_nodes(device, count, nodes):
    """Has the kernel read `device`'s partition table and gives its first `count` partitions
    /dev nodes, as udev would, appending each node to `nodes` as it is made (so that the
    caller removes what was made, whatever fails). Returns the first one's (major, minor)."""
    sh("partx", "-a", device, check=False)
    name = os.path.basename(device)
    first = None
    for n in range(1, count + 1):
        part = f"{name}p{n}"
        dev = f"/sys/class/block/{part}/dev"
        # Without udev there is no event to wait on: the kernel's listing is polled.
        wait_until(lambda: os.path.exists(dev), f"the kernel lists {part}", seconds=10)
        with open(dev) as f:
            major, minor = (int(x) for x in f.read().split(":"))
        first = first or (major, minor)
        node = f"/dev/{part}"
        if os.path.exists(node):
            os.unlink(node)  # a stale node from an earlier card on this loop device
        os.mknod(node, 0o600 | stat.S_IFBLK, os.makedev(major, minor))
        nodes.append(node)
    return first


class PartitionedCard(LoopDisk):
    """A loop device with two partitions (ext4 on the first), the partitions given /dev
    nodes as udev would, the first mounted with a file on it."""

    def __init__(self, folder, name, size):
        super().__init__(folder, name, bytes(size))
        self.nodes, self.mount_point = [], None
        try:
            self._prepare(folder, name)
        except BaseException:
            self.detach()
            raise

    def _prepare(self, folder, name):
        r = subprocess.run(["sfdisk", "-q", self.device], input="label: dos\n,16M,83\n,,83\n",
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("sfdisk: " + r.stderr)
        self.name = os.path.basename(self.device)
        self.partition_number = partition_nodes(self.device, 2, self.nodes)
        # No lazy initialisation: a mounted file system that nobody uses writes nothing.
        sh("mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", self.nodes[0])
        self.mount_point = os.path.realpath(os.path.join(folder, name + ".mnt"))
        os.makedirs(self.mount_point, exist_ok=True)
        self.mount()
        with open(os.path.join(self.mount_point, "notes.txt"), "w") as f:
            f.write("written on the card\n")

    def mount(self, options=None):
        sh("mount", *(("-o", options) if options else ()), self.nodes[0], self.mount_point)

    def is_mounted(self):
        return self.partition_number in mounted_devices()

    def detach(self):
        if self.mount_point:
            for _ in range(8):
                if sh("umount", self.mount_point, check=False).returncode != 0:
                    break
        super().detach()
        for node in self.nodes:
            if os.path.exists(node):
                os.unlink(node)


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

    def mounted_card(self, name):
        card = PartitionedCard(self.folder, name, self.size)
        self.addCleanup(card.detach)
        return card

    def test_mounted_card_is_listed_backed_up_and_restored(self):
        card = self.mounted_card("mounted.img")
        info = self.ok("info", card.device)
        self.assertIn(f"{card.name}p1 (mounted at {card.mount_point})", info.stdout)
        # Read-only, so that mounting it again after the copy changes none of its bytes.
        sh("mount", "-o", "remount,ro", card.mount_point)
        image = os.path.join(self.folder, "mounted.bin")
        self.ok("backup", card.device, image, "--all", "--yes")
        [(where, options)] = mounts_of(card.partition_number)
        self.assertEqual(where, card.mount_point, "the backup mounts the card again where it was")
        self.assertIn("ro", options.split(","), "mounted again writable: " + options)
        self.assertEqual(contents(image), contents(card.file))

        # Changed while mounted writable, then restored: the card is the image again.
        sh("mount", "-o", "remount,rw", card.mount_point)
        with open(os.path.join(card.mount_point, "notes.txt"), "w") as f:
            f.write("changed after the backup\n")
        self.ok("restore", image, card.device, "--all", "--yes")
        self.assertFalse(card.is_mounted(), "the restore leaves the card unmounted")
        self.assertEqual(card.read(), contents(image))
        card.mount()
        with open(os.path.join(card.mount_point, "notes.txt")) as f:
            self.assertEqual(f.read(), "written on the card\n")

    def test_backup_mounts_the_card_again_with_its_options_and_a_restore_does_not(self):
        card = self.mounted_card("remount.img")
        sh("umount", card.mount_point)
        card.mount("nosuid,nodev,noexec,noatime")
        [found] = mounts_of(card.partition_number)
        for compressed in (False, True):
            with self.subTest(compressed=compressed):
                image = os.path.join(self.folder, "remount.zip" if compressed else "remount.bin")
                r = self.ok("backup", card.device, image, "--all", "--yes",
                            *(("--compress",) if compressed else ()))
                self.assertNotIn("could not be mounted again", r.stderr)
                self.assertEqual(mounts_of(card.partition_number), [found],
                                 "not mounted again where and as it was")
                with open(os.path.join(card.mount_point, "notes.txt")) as f:
                    self.assertEqual(f.read(), "written on the card\n")
        self.ok("restore", image, card.device, "--all", "--yes")
        self.assertEqual(mounts_of(card.partition_number), [],
                         "a restore mounts again a file system it overwrote")

    def test_busy_mounted_card_is_refused_naming_volume_mount_point_and_program(self):
        card = self.mounted_card("busy.img")
        worker = subprocess.Popen(["sleep", "600"], cwd=card.mount_point)
        self.addCleanup(worker.wait)
        self.addCleanup(worker.kill)
        sh("sync")
        before = card.read()
        image = os.path.join(self.folder, "busy.bin")
        with open(image, "wb") as f:
            f.write(random.Random(5).randbytes(self.size))
        for args in (("backup", card.device, os.path.join(self.folder, "busy-new.bin"), "--all",
                      "--yes"),
                     ("restore", image, card.device, "--all", "--yes")):
            r = cli(*args)
            self.assertEqual(r.returncode, 4, r.stdout + r.stderr)
            self.assertIn(f"{card.name}p1 (mounted at {card.mount_point}) is in use by "
                          f"sleep (pid {worker.pid})", r.stderr)
            self.assertTrue(card.is_mounted(), "nothing was unmounted")
            self.assertEqual(card.read(), before, "nothing was written on the card")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "busy-new.bin")))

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
