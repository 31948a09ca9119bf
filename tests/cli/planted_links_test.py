#!/usr/bin/env python3
"""Risk: orvane-cli, run as root in a folder every user may write (sticky, 1777), writing its
image, SHA-256 file or job record through a symbolic link or a hard link another user left
under one of their names, hanging on a FIFO there, handing root's image to that user, or
refusing its own image (a name with a line break) or trusting an ambiguous SHA-256 file."""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import cli_simulated_test as simulated
from cli_loop_test import skip_or_fail
from cli_simulated_test import MiB, SimulatedFolder, pattern

NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
# The kernel's own guards against links in sticky folders, off for the test as on systems
# that do not set them, so that the program's own defence is what is tested.
SYSCTLS = ("fs.protected_symlinks", "fs.protected_hardlinks", "fs.protected_regular",
           "fs.protected_fifos")
UMASK = 0o027
saved_sysctls = {}


def sysctl_path(name):
    return "/proc/sys/" + name.replace(".", "/")


def setUpModule():
    for name in SYSCTLS:
        if os.path.exists(sysctl_path(name)):
            with open(sysctl_path(name)) as f:
                saved_sysctls[name] = f.read().strip()
    try:
        for name in saved_sysctls:
            with open(sysctl_path(name), "w") as f:
                f.write("0")
    except OSError:
        tearDownModule()
        raise


def tearDownModule():
    for name, value in saved_sysctls.items():
        with open(sysctl_path(name), "w") as f:
            f.write(value)


def as_nobody(*command):
    subprocess.run([*NOBODY, *command], check=True, timeout=30, capture_output=True)


def set_umask():
    os.umask(UMASK)


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class PlantedNames(unittest.TestCase):
    def setUp(self):
        self.sim = SimulatedFolder()
        self.addCleanup(self.sim.cleanup)
        self.source = pattern(self.sim.size, 21)
        self.sim.write("source.img", self.source)
        self.sim.write("target.img", bytes(self.sim.size))
        # The shared folder, and a file of root's outside it that a link may point at.
        # Under /tmp, which every user can reach (a TMPDIR of root's own may not be).
        self.shared = tempfile.mkdtemp(prefix="orvane-shared-", dir="/tmp")
        self.addCleanup(shutil.rmtree, self.shared, ignore_errors=True)
        os.chmod(self.shared, 0o1777)
        self.victim = self.sim.path("victim.txt")
        self.sim.write("victim.txt", b"root's own text\n")
        as_nobody("sh", "-c", f"printf 'nobody owns this\\n' > '{self.shared}/mine.txt'")
        self.mine = os.path.join(self.shared, "mine.txt")
        self.kept = {path: self.state(path) for path in (self.victim, self.mine)}

    @staticmethod
    def state(path):
        st = os.stat(path)
        with open(path, "rb") as f:
            return f.read(), st.st_uid, st.st_mode

    def run_cli(self, *args):
        # No row may hang: a blocked open would show here as a timeout.
        return subprocess.run([simulated.CLI, "--simulate", self.sim.dir, *args],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=90, preexec_fn=set_umask)

    def expect(self, code, *args):
        r = self.run_cli(*args)
        self.assertEqual(r.returncode, code, f"{args}: {r.stdout}{r.stderr}")
        return r

    def assert_untouched(self):
        for path, before in self.kept.items():
            self.assertEqual(self.state(path), before, f"{path} was changed")

    def assert_roots_proven_image(self, image):
        """The image is the card, root's alone, with its proof beside it, root's too."""
        with open(image, "rb") as f:
            self.assertTrue(f.read() == self.source, "the image is not the card")
        for path in (image, image + ".sha256", image + ".job.txt"):
            st = os.lstat(path)
            self.assertTrue(stat.S_ISREG(st.st_mode), path)
            self.assertEqual((st.st_uid, st.st_nlink), (0, 1), f"{path} is shared or not root's")
            self.assertEqual(stat.S_IMODE(st.st_mode), 0o666 & ~UMASK, path)
        folder, name = os.path.split(image)
        check = subprocess.run(["sha256sum", "-c", name + ".sha256"], cwd=folder,
                               capture_output=True, timeout=60)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        leftovers = [n for n in os.listdir(folder) if n.endswith(".partial")]
        self.assertEqual(leftovers, [])

    def backup_image(self, name="x.img"):
        image = os.path.join(self.shared, name)
        self.expect(0, "backup", "1", image, "--all", "--yes")
        return image

    def test_links_at_every_partial_name_are_replaced_never_written_through(self):
        for suffix in (".partial", ".sha256.partial", ".job.txt.partial"):
            for kind, target in (("symbolic link", self.victim), ("hard link", self.mine)):
                with self.subTest(name="x.img" + suffix, link=kind):
                    image = os.path.join(self.shared, "x.img")
                    # An earlier image with its files: the new ones replace them. Each row
                    # starts without what an earlier row may have left.
                    if not os.path.exists(image):
                        self.backup_image()
                    for left in (image + ".partial", image + ".sha256.partial",
                                 image + ".job.txt.partial"):
                        if os.path.lexists(left):
                            os.unlink(left)
                    as_nobody("ln", *(["-s"] if kind == "symbolic link" else []), target,
                              image + suffix)
                    self.expect(0, "backup", "1", image, "--all", "--yes")
                    self.assert_untouched()
                    self.assert_roots_proven_image(image)

    def test_fifo_at_a_name_that_is_read_is_refused_without_waiting(self):
        image = self.backup_image()
        cases = [
            ("backup", "x.img", ["backup", "1", os.path.join(self.shared, "fifo.img"), "--all",
                                 "--yes"]),
            ("restore", "x.img.sha256", ["restore", image, "2", "--all", "--yes"]),
            ("verify", "x.img.sha256", ["verify", image, "1", "--all"]),
        ]
        for command, fifo_name, args in cases:
            with self.subTest(command=command, fifo=fifo_name):
                fifo = os.path.join(self.shared, "fifo.img" if command == "backup" else fifo_name)
                if os.path.lexists(fifo):
                    os.unlink(fifo)
                as_nobody("mkfifo", fifo)
                before = sorted(os.listdir(self.shared))
                self.expect(3, *args)
                self.assertEqual(sorted(os.listdir(self.shared)), before, "something was written")
                self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
                self.assertEqual(self.sim.read("target.img"), bytes(self.sim.size))
                os.unlink(fifo)

    def test_name_with_a_line_break_and_a_backslash_round_trips_through_sha256sum(self):
        image = self.backup_image("line\nbreak\\and slash.img")
        self.assert_roots_proven_image(image)
        self.expect(0, "verify", image, "1", "--all")
        self.expect(0, "restore", image, "2", "--all", "--yes")
        self.assertTrue(self.sim.read("target.img") == self.source)

    def test_two_conflicting_lines_for_the_image_are_refused_with_nothing_written(self):
        image = self.backup_image()
        with open(image + ".sha256", "a") as f:
            f.write("0" * 64 + "  x.img\n")
        for args in (["restore", image, "2", "--all", "--yes"], ["verify", image, "1", "--all"]):
            with self.subTest(command=args[0]):
                r = self.expect(3, *args)
                self.assertIn("two lines for x.img", r.stderr)
                self.assertEqual(self.sim.read("target.img"), bytes(self.sim.size))
        # The same line twice is no conflict.
        with open(image + ".sha256", "w") as f:
            f.write(f"{sha256_of(image)}  x.img\n" * 2)
        self.expect(0, "verify", image, "1", "--all")


if __name__ == "__main__":
    simulated.CLI = os.path.abspath(sys.argv.pop(1))
    if os.geteuid() != 0:
        skip_or_fail("links planted by a second user need root")
    for tool in ("setpriv", "sha256sum", "mkfifo"):
        if shutil.which(tool) is None:
            skip_or_fail(tool + " is not installed")
    unittest.main(verbosity=2)
