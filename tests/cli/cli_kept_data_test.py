#!/usr/bin/env python3
"""Risk: data that a card holds left out of a backup or a recovery in silence (the default
range skipping a partition's end), a card wiped before its image is found not to be the one
its SHA-256 file records, and images the card can take refused (an image without a tail
larger than the planned size). Real loop devices as root; each row checks the card's bytes
and the files, not only the exit code."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_loop_test as loop  # noqa: E402  (LoopDisk, sh, skip_or_fail)

CLI = None
MiB = 1024 * 1024
SD_RANGE = 1019215872  # the SD card's default range: its first part, then its last sector
CARD = 1100 * MiB      # larger than the default range: a gap lies between
MARK = b"past the default range " * 64
MARK_AT = SD_RANGE + 40 * MiB  # inside the card's partition, in the gap the default skips


def cli(*args):
    return subprocess.run([CLI, "--include-loop", *args], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=600)


def sparse_card(folder, name, partition_end=None, fill=None):
    """A sparse card file: a DOS table whose one partition ends at `partition_end` (None: no
    table), ext4 in it, a mark past the default range; or `fill` bytes repeated."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.truncate(CARD)
        if fill is not None:
            f.write(fill * (MiB // len(fill)))
            f.seek(CARD - MiB)
            f.write(fill * (MiB // len(fill)))
    if partition_end is not None:
        sectors = (partition_end - MiB) // 512
        r = subprocess.run(["sfdisk", "-q", path], input=f"label: dos\nstart=2048, size={sectors}, type=83\n",
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("sfdisk: " + r.stderr)
        fs = path + ".fs"
        with open(fs, "wb") as f:
            f.truncate(partition_end - MiB)
        loop.sh("mkfs.ext4", "-q", "-F", fs)
        loop.sh("dd", f"if={fs}", f"of={path}", "bs=1M", "seek=1", "conv=notrunc,sparse",
                "status=none")
        os.unlink(fs)
        if partition_end > MARK_AT + len(MARK):
            with open(path, "r+b") as f:
                f.seek(MARK_AT)
                f.write(MARK)
    return path


class Card:
    def __init__(self, path):
        self.path = path
        self.device = loop.sh("losetup", "--find", "--show", path).stdout.strip()

    def read(self, offset, size):
        loop.sh("blockdev", "--flushbufs", self.device, check=False)
        with open(self.device, "rb") as f:
            f.seek(offset)
            return f.read(size)

    def detach(self):
        loop.sh("losetup", "-d", self.device, check=False)


class KeptData(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orvane-kept-", dir="/var/tmp")
        cls.cards = []
        # A card whose ext4 partition fills it, as a technician's OS card may.
        cls.full = cls.card(sparse_card(cls.folder, "full.bin", partition_end=CARD))
        # A device's own card: its partition ends inside the default range.
        cls.fits = cls.card(sparse_card(cls.folder, "fits.bin", partition_end=512 * MiB))

    @classmethod
    def card(cls, path):
        c = Card(path)
        cls.cards.append(c)
        return c

    @classmethod
    def tearDownClass(cls):
        for c in cls.cards:
            c.detach()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def target(self, name):
        """A fresh card to write, its first and last MiB a pattern that must stay or go."""
        c = self.card(sparse_card(self.folder, name, fill=b"untouched card!!"))
        self.addCleanup(c.detach)
        return c

    def image(self, name):
        return os.path.join(self.folder, name)

    def assert_untouched(self, card):
        self.assertEqual(card.read(0, MiB), b"untouched card!!" * (MiB // 16))
        self.assertEqual(card.read(CARD - MiB, MiB), b"untouched card!!" * (MiB // 16))

    def test_default_range_never_leaves_a_partition_out_in_silence(self):
        # (command, exit, stderr mentions, image size or None)
        rows = [
            ([], 3, ["partition 1", "--default-range"], None),
            (["--all"], 0, ["the whole card"], CARD),
            (["--default-range"], 0, ["the last 512 bytes"], SD_RANGE),
        ]
        for extra, code, said, size in rows:
            with self.subTest(options=extra):
                image = self.image("full-" + "-".join(extra or ["default"]) + ".img")
                r = cli("backup", self.full.device, image, "--yes", *extra)
                self.assertEqual(r.returncode, code, r.stderr)
                for words in said:
                    self.assertIn(words, r.stderr)
                if size is None:
                    self.assertFalse(os.path.exists(image))
                    self.assertFalse(os.path.exists(image + ".partial"))
                    continue
                self.assertEqual(os.path.getsize(image), size)
                with open(image, "rb") as f:
                    f.seek(MARK_AT)
                    held = f.read(len(MARK))
                # The whole card keeps the data past the range; the accepted default range
                # left it out, as the user chose.
                self.assertEqual(held == MARK, size == CARD)
                with open(image + ".job.txt") as f:
                    self.assertIn("Copied: the whole card" if size == CARD
                                  else "Copied: the first", f.read())

    def test_a_card_laid_out_for_the_default_range_is_not_asked_about(self):
        image = self.image("fits.img")
        r = cli("backup", self.fits.device, image, "--yes")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.path.getsize(image), SD_RANGE)
        self.assertIn("the last 512 bytes", r.stderr)

    def test_an_image_lacking_part_of_its_partition_is_written_only_when_accepted(self):
        image = self.image("short.img")
        r = cli("backup", self.full.device, image, "--yes", "--default-range")
        self.assertEqual(r.returncode, 0, r.stderr)
        card = self.target("short-target.bin")
        r = cli("restore", image, card.device, "--yes")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("partition 1", r.stderr)
        self.assert_untouched(card)
        r = cli("restore", image, card.device, "--yes", "--default-range")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("the last 512 bytes", r.stderr)
        with open(image, "rb") as f:
            self.assertEqual(card.read(0, MiB), f.read(MiB))

    def test_an_image_that_is_not_its_recorded_one_never_touches_the_card(self):
        raw = self.image("proof.img")
        with open(raw, "wb") as f:
            f.write(os.urandom(4 * MiB))
        packed = self.image("proof.zip")
        with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as z:
            z.write(raw, "proof.img")
        wrong = "0" * 64
        for image in (raw, packed):
            with open(image + ".sha256", "w") as f:
                f.write(f"{wrong}  {os.path.basename(image)}\n")
            for command in ("restore", "verify"):
                with self.subTest(image=os.path.basename(image), command=command):
                    card = self.target(f"proof-{command}-{os.path.basename(image)}.bin")
                    extra = ["--yes"] if command == "restore" else []
                    r = cli(command, image, card.device, "--all", *extra)
                    self.assertEqual(r.returncode, 3, r.stderr)
                    self.assertIn(wrong, r.stderr)
                    self.assertNotIn("incomplete", r.stderr)
                    self.assert_untouched(card)

    def test_an_image_without_a_tail_may_fill_the_card_beyond_the_plan(self):
        image = self.image("cfast.img")
        data = os.urandom(32 * MiB)
        with open(image, "wb") as f:
            f.write(data)
        card = self.target("cfast-target.bin")
        r = cli("restore", image, card.device, "--yes", "--card", "cfast", "--size", "16M")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(card.read(0, 32 * MiB), data)
        # Past the image the card is as it was, but for the partition table's spare copy in
        # its last 33 sectors, which every recovery wipes.
        kept = MiB - 33 * 512
        self.assertEqual(card.read(CARD - MiB, kept), (b"untouched card!!" * (MiB // 16))[:kept])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit("usage: cli_kept_data_test.py ORVANE_CLI")
    CLI = sys.argv.pop(1)
    if os.geteuid() != 0:
        loop.skip_or_fail("loop devices need root")
    unittest.main(verbosity=2)
