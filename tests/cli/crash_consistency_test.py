#!/usr/bin/env python3
"""Risk: a backup or recovery killed outright (SIGKILL, the OOM killer, a power cut of the
process) leaving an image under its final name that is not complete or does not match its
.sha256, a card that looks complete (its first MiB the image's) without being so, a state
that makes the same command fail when run again, or, for a command naming several cards,
jobs that go on writing after the command is gone. On simulated disks, slowed so that each
run lasts long enough to be killed at a random moment; the seed is printed.

    [ORVANE_CRASH_SEED=N] crash_consistency_test.py ORVANE_CLI [unittest options]
"""
import hashlib
import io
import os
import random
import signal
import subprocess
import sys
import time
import unittest
import zipfile

import cli_simulated_test as simulated
from cli_simulated_test import MiB, SimulatedFolder, children_of, pattern, wait_until

CLI = None
SEED = None
SIZE = 8 * MiB
KILLS = 20
# Every read of the card (a backup) or of the image file (a recovery) takes at most 512 KiB
# and 40 ms: a run lasts about a second, and the kill lands anywhere in it.
SLOW_CARD = "fault disk=1 short-reads=524288 read-delay-ms=40"
SLOW_IMAGE = "fault image short-reads=524288 read-delay-ms=40"
RUN_SECONDS = 1.5


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def unpacked(image):
    """The card's bytes a ZIP image holds, or None for a file that is no whole archive."""
    try:
        with zipfile.ZipFile(io.BytesIO(image)) as z:
            names = z.namelist()
            return z.read(names[0]) if len(names) == 1 else None
    except (zipfile.BadZipFile, EOFError, OSError):
        return None


def alive(pid):
    """Whether the process runs (a zombie waiting for its parent has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class CrashTest(unittest.TestCase):
    def setUp(self):
        self.random = random.Random(f"{SEED}-{self.id()}")
        self.card = pattern(SIZE, 11)
        self.sim = SimulatedFolder(size=SIZE)
        self.sim.write("source.img", self.card)
        self.sim.write("target.img", bytes(SIZE))

    def tearDown(self):
        self.sim.cleanup()

    def run_killed(self, *args):
        """Starts the command and kills it (SIGKILL) after a random time; the exit code it
        had already ended with, or None when the kill ended it."""
        after = self.random.uniform(0.02, RUN_SECONDS)
        p = subprocess.Popen([CLI, "--simulate", self.sim.dir, *args], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            p.wait(timeout=after)
        except subprocess.TimeoutExpired:
            p.kill()
        p.wait()
        p.stderr.close()
        return None if p.returncode == -signal.SIGKILL else p.returncode

    def run_again(self, *args):
        r = simulated.run(self.sim, *args)
        self.assertEqual(r.returncode, 0, r.stderr)

    def check_image(self, path, compressed, what):
        """An image under its final name is complete and matches its .sha256."""
        if not os.path.exists(path):
            return
        image = contents(path)
        self.assertTrue((unpacked(image) if compressed else image) == self.card,
                        f"{what}: an incomplete image under its final name")
        self.assertTrue(os.path.exists(path + ".sha256"), f"{what}: an image without its .sha256")
        recorded = contents(path + ".sha256").split()[0].decode()
        self.assertEqual(recorded, hashlib.sha256(image).hexdigest(),
                         f"{what}: the image does not match its .sha256")

    def test_killed_backups_leave_no_image_that_is_not_whole(self):
        for compressed in (False, True):
            image = self.sim.path("card.zip" if compressed else "card.bin")
            form = ["--compress"] if compressed else []
            args = ["backup", "1", image, "--all", "--yes", *form]
            for kill in range(KILLS):
                what = f"{'compressed' if compressed else 'raw'} backup, kill {kill}"
                with self.subTest(what):
                    self.sim.set_faults(SLOW_CARD)
                    code = self.run_killed(*args)
                    self.assertIn(code, (None, 0), what)
                    self.check_image(image, compressed, what)
                    self.sim.set_faults("")
                    self.run_again(*args)
                    self.check_image(image, compressed, what + ", run again")
                    self.assertTrue(os.path.exists(image), what)
                    self.assertFalse(os.path.exists(image + ".partial"), what)

    def test_killed_recoveries_never_leave_a_card_that_looks_whole(self):
        raw = self.sim.path("card.bin")
        self.sim.write("card.bin", self.card)
        with zipfile.ZipFile(self.sim.path("card.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("card.img", self.card)
        for image in (raw, self.sim.path("card.zip")):
            args = ["restore", image, "2", "--all", "--yes"]
            for kill in range(KILLS):
                what = f"restore of {os.path.basename(image)}, kill {kill}"
                with self.subTest(what):
                    # A card that held something else: what the kill leaves shows.
                    self.sim.write("target.img", pattern(SIZE, 100 + kill))
                    self.sim.set_faults(SLOW_IMAGE)
                    code = self.run_killed(*args)
                    self.assertIn(code, (None, 0), what)
                    written = self.sim.read("target.img")
                    if code == 0 or written[:MiB] == self.card[:MiB]:
                        # The start is written last of all: a card that has it is whole.
                        self.assertTrue(written == self.card, what + ": looks whole but is not")
                    self.sim.set_faults("")
                    self.run_again(*args)
                    self.assertTrue(self.sim.read("target.img") == self.card, what + ", run again")


# Three cards beside the folder's own: disks 5, 6 and 7.
CARDS = "\n".join(f"disk {n} file=card{n}.img size={SIZE} removable=yes" for n in (5, 6, 7))


class SeveralCardsKilled(unittest.TestCase):
    """The command dies; its jobs must not write on with nobody to report their result."""

    def setUp(self):
        self.card = pattern(SIZE, 12)
        self.sim = SimulatedFolder(size=SIZE)
        self.sim.write("image.bin", self.card)
        for n in (5, 6, 7):
            self.sim.write(f"card{n}.img", pattern(SIZE, n))

    def tearDown(self):
        self.sim.cleanup()

    def kill_while_every_card_runs(self, direction, *args):
        """Starts the command with every card stalled at 4 MiB (stall-read-at for a backup,
        stall-write-at for a recovery), kills the command with SIGKILL once each card's job
        waits on its card, releases the cards and waits (with a deadline) for every job to
        end. A job that did not take the command's end as an interrupt would go on to write
        its card or image whole."""
        self.sim.set_faults(CARDS + "\n" + "\n".join(
            f"fault disk={n} stall-{direction}-at={4 * MiB}" for n in (5, 6, 7)))
        stalls = [self.sim.path(f"stalled-disk-{n}") for n in (5, 6, 7)]
        p = subprocess.Popen([CLI, "--simulate", self.sim.dir, *args, "--yes", "--json"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        self.addCleanup(lambda: [os.remove(s) for s in stalls if os.path.exists(s)])
        wait_until(lambda: all(os.path.exists(s) for s in stalls), "every card's job stalls")
        jobs = children_of(p.pid)
        self.assertEqual(len(jobs), 3, jobs)
        p.kill()
        p.wait()
        for stall in stalls:
            os.remove(stall)
        wait_until(lambda: not any(alive(job) for job in jobs),
                   "every job ends once the command is gone", seconds=30)

    def test_killed_restore_leaves_every_card_incomplete(self):
        self.kill_while_every_card_runs("write", "restore", self.sim.path("image.bin"),
                                        "5", "6", "7", "--all")
        for n in (5, 6, 7):
            self.assertTrue(self.sim.read(f"card{n}.img", 0, MiB) != self.card[:MiB],
                            f"disk {n} looks whole after its job was stopped")

    def test_killed_backup_leaves_no_image(self):
        self.kill_while_every_card_runs("read", "backup",
                                        *[f"{n}:{self.sim.path(f'b{n}.bin')}" for n in (5, 6, 7)],
                                        "--all")
        left = [f for f in os.listdir(self.sim.dir) if f.startswith("b")]
        self.assertEqual(left, [], "a killed command's jobs left images behind")


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    SEED = os.environ.get("ORVANE_CRASH_SEED") or str(random.SystemRandom().randrange(1 << 32))
    print(f"crash_consistency_test: seed {SEED} (ORVANE_CRASH_SEED={SEED} repeats it)",
          flush=True)
    simulated.CLI = CLI
    unittest.main(verbosity=2)
