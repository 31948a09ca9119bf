#!/usr/bin/env python3
"""Risk: an image made by a standard tool (gzip, xz, zstd, bzip2, zip, python's zipfile) restored
onto a card as other bytes than its own, a damaged or too long stream reported as a success, or
a stream that turns out wrong leaving the card with a start (or anything past the plan) written.
Each form is restored onto a simulated card and, under root, onto a loop device."""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

CLI = None
MiB = 1024 * 1024
CARD = 8 * MiB
IMAGE = 6 * MiB  # a multiple of 512: planned exactly with --size, so with a tail too
SUCCESS = ("Writing is completed.", "Verifying is completed.")


def image_bytes():
    """Random runs between runs of zeros: every tool compresses it, none to nothing."""
    rng = random.Random(5)
    out = bytearray()
    while len(out) < IMAGE:
        out += rng.randbytes(48 * 1024) + bytes(16 * 1024)
    return bytes(out[:IMAGE])


def sh(command, cwd):
    r = subprocess.run(command, shell=True, cwd=cwd, capture_output=True)
    if r.returncode != 0:
        raise AssertionError(f"{command}: {r.stderr.decode(errors='replace')}")


def stored_zip(folder, source, target):
    with zipfile.ZipFile(os.path.join(folder, target), "w", zipfile.ZIP_STORED) as z:
        z.write(os.path.join(folder, source), "card.img")


# name, the form info names, how the tool makes x from the image file img (in the folder)
FORMS = [
    ("gzip", "gzip", lambda d, i, x: sh(f"gzip -6 -c {i} > {x}", d)),
    ("gzip multi-member", "gzip", lambda d, i, x: sh(
        f"head -c {IMAGE // 3} {i} | gzip -1 -c > {x} && tail -c +{IMAGE // 3 + 1} {i} | gzip -9 -c >> {x}", d)),
    ("xz -T1 single block", "xz", lambda d, i, x: sh(f"xz -T1 -1 -c {i} > {x}", d)),
    ("xz -T2 multi-block", "xz", lambda d, i, x: sh(f"xz -T2 -1 --block-size={MiB} -c {i} > {x}", d)),
    ("zstd from a file", "zstd", lambda d, i, x: sh(f"zstd -q -3 -c {i} > {x}", d)),
    ("zstd from a pipe", "zstd", lambda d, i, x: sh(f"cat {i} | zstd -q -3 -c > {x}", d)),
    ("bzip2", "bzip2", lambda d, i, x: sh(f"bzip2 -1 -c {i} > {x}", d)),
    ("data-descriptor zip", "ZIP", lambda d, i, x: sh(f"cat {i} | zip -q > {x}", d)),
    ("stored zip", "ZIP", lambda d, i, x: stored_zip(d, i, x)),
]


class SimulatedCard:
    """Disk 1 of a simulated folder: a removable card of CARD bytes."""
    name = "simulated card"

    def __init__(self, folder):
        self.folder = folder
        with open(os.path.join(folder, "disks.conf"), "w") as f:
            f.write("current-directory C:\\Work\n"
                    "disk 0 file=system.img size=8388608\nvolume C disk=0 type=fixed\n"
                    f"disk 1 file=card.img size={CARD} removable=yes\n")
        self.path = os.path.join(folder, "card.img")
        self.disk = "1"

    def prefix(self):
        return ["--simulate", self.folder]

    def fill(self, data):
        with open(self.path, "wb") as f:
            f.write(data)

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def close(self):
        pass


class LoopCard(SimulatedCard):
    """A loop device of CARD bytes (root only); detached again by close()."""
    name = "loop device"

    def __init__(self, folder):
        self.folder = folder
        self.file = os.path.join(folder, "loop.img")
        with open(self.file, "wb") as f:
            f.write(bytes(CARD))
        r = subprocess.run(["losetup", "--find", "--show", self.file], capture_output=True, text=True)
        if r.returncode != 0:
            raise unittest.SkipTest("no loop device can be set up: " + r.stderr.strip())
        self.path = self.disk = r.stdout.strip()

    def prefix(self):
        return ["--include-loop"]

    def fill(self, data):
        with open(self.path, "r+b") as f:
            f.write(data)
            os.fsync(f.fileno())

    def read(self):
        subprocess.run(["blockdev", "--flushbufs", self.path], capture_output=True)
        return super().read()

    def close(self):
        subprocess.run(["losetup", "-d", self.path], capture_output=True)


class ImageForms(unittest.TestCase):
    """The whole table on one kind of card; the subclasses pick the card."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="orvane-forms-", dir=os.environ.get("ORVANE_TEST_TMP"))
        cls.image = image_bytes()
        with open(os.path.join(cls.dir, "img"), "wb") as f:
            f.write(cls.image)
        try:
            cls.card = cls.card_kind(cls.dir)
        except BaseException:
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise
        # What the card holds before each restore: bytes no image here has; and the same after
        # the layout wipe, which zeroes the partition tables at both ends before the worker
        # starts (the first 34 and the last 33 sectors).
        cls.before = random.Random(9).randbytes(CARD)
        cls.wiped = bytes(34 * 512) + cls.before[34 * 512:CARD - 33 * 512] + bytes(33 * 512)

    @classmethod
    def tearDownClass(cls):
        cls.card.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def cli(self, *args):
        return subprocess.run([CLI, *self.card.prefix(), *args], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=300)

    def made(self, make, name="x"):
        path = os.path.join(self.dir, name)
        if os.path.exists(path):
            os.remove(path)
        make(self.dir, "img", name)
        return path

    def info(self, path):
        """The form and whether the length is known, or a skip where this build has no reader."""
        r = self.cli("info", path, "--json")
        if r.returncode != 0:
            if "cannot read" in r.stderr or "cannot be used" in r.stderr:
                self.skipTest("this build has no reader for it yet: " + r.stderr.strip())
            self.fail(r.stdout + r.stderr)
        return json.loads(r.stdout)

    def restore(self, path, *plan):
        self.card.fill(self.before)
        return self.cli("restore", path, self.card.disk, *plan, "--yes")

    def assert_good(self, r, what):
        self.assertEqual(r.returncode, 0, f"{what}: {r.stdout}{r.stderr}")

    def assert_failed_unclaimed(self, r, what):
        self.assertNotEqual(r.returncode, 0, f"{what} was reported a success")
        for text in SUCCESS:
            self.assertNotIn(text, r.stderr, what)

    def test_each_form_restores_its_image_exactly_and_verifies(self):
        for form, name, make in FORMS:
            with self.subTest(form=form):
                path = self.made(make)
                info = self.info(path)
                self.assertEqual(info["form"], name)
                self.assertEqual(info["file_length"], os.path.getsize(path))
                if info["length_known"]:
                    self.assertEqual(info["length"], IMAGE)
                else:
                    self.assertLessEqual(info["least_length"], IMAGE)
                # Without a tail: a shorter image from the card's start, the rest untouched.
                r = self.restore(path, "--all")
                self.assert_good(r, "restore --all")
                self.assertIn("Writing is completed.", r.stderr)
                card = self.card.read()
                self.assertTrue(card[:IMAGE] == self.image, "the card does not hold the image")
                self.assertTrue(card[IMAGE:] == self.wiped[IMAGE:], "written past the image")
                self.assertIn("The image covers", r.stderr)
                self.assert_good(self.cli("verify", path, self.card.disk, "--all"), "verify --all")
                # With a tail: exactly the planned size, its last 512 bytes on the last sector.
                r = self.restore(path, "--size", str(IMAGE))
                self.assert_good(r, "restore with a tail")
                card = self.card.read()
                self.assertTrue(card[:IMAGE - 512] == self.image[:IMAGE - 512], "first part")
                self.assertTrue(card[-512:] == self.image[-512:], "the tail is not on the last sector")
                self.assertTrue(card[IMAGE - 512:-512] == self.wiped[IMAGE - 512:-512], "gap written")
                self.assert_good(self.cli("verify", path, self.card.disk, "--size", str(IMAGE)),
                                 "verify with a tail")

    def damaged(self, path, how):
        with open(path, "rb") as f:
            data = f.read()
        if how == "flipped byte":
            at = len(data) // 2
            data = data[:at] + bytes([data[at] ^ 0x40]) + data[at + 1:]
        elif how == "truncated":
            data = data[:len(data) * 3 // 5]
        with open(path, "wb") as f:
            f.write(data)

    def test_damaged_or_wrong_sized_streams_fail_with_nothing_claimed(self):
        for form, _, make in FORMS:
            for how in ("flipped byte", "truncated", "too long for the card",
                        "shorter than a plan with a tail"):
                with self.subTest(form=form, damage=how):
                    plan = ["--all"]
                    if how == "too long for the card":
                        # The image and more than the rest of the card after it.
                        with open(os.path.join(self.dir, "long"), "wb") as f:
                            f.write(self.image + self.image)
                        path = self.made(lambda d, i, x: make(d, "long", x))
                    else:
                        path = self.made(make)
                    known = self.info(path)["length_known"]
                    if how == "shorter than a plan with a tail":
                        plan = ["--size", str(IMAGE + MiB)]
                    elif how != "too long for the card":
                        self.damaged(path, how)
                    r = self.restore(path, *plan)
                    self.assert_failed_unclaimed(r, f"{form}, {how}")
                    card = self.card.read()
                    # Refused before the card was touched, or failed after the layout wipe.
                    expected = self.before if r.returncode == 3 else self.wiped
                    if r.returncode == 3:
                        self.assertTrue(card == self.before, "a refused image changed the card")
                    self.assertTrue(card[:MiB] == expected[:MiB],
                                    "the card's start was written for a stream that failed")
                    planned = CARD if plan == ["--all"] else IMAGE + MiB - 512
                    end = CARD - (512 if planned < CARD else 0)
                    self.assertTrue(card[planned:end] == expected[planned:end],
                                    "written past the plan")
                    if known and how in ("too long for the card", "shorter than a plan with a tail"):
                        self.assertEqual(r.returncode, 3, r.stderr)
                    r = self.cli("verify", path, self.card.disk, *plan)
                    self.assert_failed_unclaimed(r, f"verify {form}, {how}")


class OnSimulatedCard(ImageForms):
    card_kind = SimulatedCard


class OnLoopDevice(ImageForms):
    card_kind = LoopCard

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("loop devices need root")
        if shutil.which("losetup") is None:
            raise unittest.SkipTest("losetup is not installed")
        super().setUpClass()


del ImageForms  # the table runs only through the card kinds above


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
