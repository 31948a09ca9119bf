#!/usr/bin/env python3
# Risk: one command on several cards writes a card it should not, calls a failed or interrupted card a success, hides which card failed, or leaves a job running or a partial image behind.
"""orvane-cli restore IMAGE DISK [DISK...] and backup DISK:IMAGE [DISK:IMAGE...] on loop
devices, some over faulty_card_fs.py. Needs root, loop devices and FUSE; skipped with the
reason otherwise (a failure under CI=true).

    several_cards_test.py ORVANE_CLI [unittest arguments]
"""
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faulty_card_test as faulty  # noqa: E402  (FaultyCard needs its module's settings)
from cli_loop_test import LoopDisk, PartitionedCard, contents, sh  # noqa: E402
from cli_output_test import json_lines  # noqa: E402
from cli_simulated_test import children_of  # noqa: E402
from faulty_card_test import NO_HANG, FaultyCard, cli, wait_for  # noqa: E402

MiB = 1024 * 1024
CARD_SIZE = 16 * MiB
# A slow card: 80 ms a 128 KiB request, at least 10 s to write or read 16 MiB, so that
# every job of a command is still running when the test interrupts it, on a loaded machine
# that starts the jobs seconds apart.
SLOW = "slow-ms=80"
# The closing summary's lines that name cards.
FAILED = "Failed: "
INCOMPLETE = "Incomplete, write the image onto them again before use: "


def disk_numbers():
    """The disk number `list` gives each device."""
    r = cli("list", "--json")
    if r.returncode != 0:
        raise AssertionError("orvane-cli list --json: " + r.stderr)
    return {d["device"]: d["disk"] for d in json.loads(r.stdout)}


def result_line(stderr, device, status):
    """Whether standard error holds the summary's line of `device` with its `status`."""
    line = re.compile(rf"^disk \d+ \({re.escape(device)}\)  {status}\b", re.MULTILINE)
    return line.search(stderr) is not None


def summary_names(stderr, heading, device):
    """Whether a line of the closing summary on standard error that starts with `heading`
    names `device` by its disk number and its path."""
    label = re.compile(rf"\bdisk \d+ \({re.escape(device)}\)")
    return any(line.startswith(heading) and label.search(line) for line in stderr.splitlines())


def disk_of(job_object):
    """The disk number a job's object carries, where it carries one: a plan's own "disk"
    describes the disk (the other objects name their card by its device alone)."""
    disk = job_object.get("disk")
    return disk.get("number") if isinstance(disk, dict) else disk




def ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] == "Z"
    except OSError:
        return True


class SeveralCardsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvane-cards-", dir="/var/tmp")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def loop_disk(self, name, data):
        disk = LoopDisk(self.folder, name, data)
        self.addCleanup(disk.detach)
        return disk

    def faulty_card(self, data, *faults):
        card = FaultyCard(data, *faults)
        self.addCleanup(card.close)
        return card

    def path(self, name):
        return os.path.join(self.folder, name)

    def write_image(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def json_run(self, stdout, devices, listed_before):
        """Checks the JSON lines of a command on `devices`: every card's object carries its
        card, and the plan and the summary one disk number for it (the one `list` gives it,
        before or after the run: another program may attach a loop device meanwhile), every card has one result, and one
        summary ends the output; returns (summary, each card's result status, each card's
        summary entry)."""
        listed_after = disk_numbers()
        objects = json_lines(self, stdout)
        self.assertTrue(objects, "no JSON output")
        summary = objects[-1]
        self.assertEqual(summary["type"], "summary", objects[-3:])
        self.assertEqual([o["type"] for o in objects].count("summary"), 1)
        results, disks = {}, {d: set() for d in devices}
        for o in objects[:-1]:
            self.assertIn(o.get("card"), devices, o)
            if o["type"] == "plan":
                self.assertIsInstance(disk_of(o), int, "a plan without its disk number")
                disks[o["card"]].add(disk_of(o))
            if o["type"] == "result":
                self.assertNotIn(o["card"], results, "two results for one card")
                results[o["card"]] = o["status"]
        self.assertEqual(sorted(results), sorted(devices), "a card without a result")
        cards = {c["card"]: c for c in summary["cards"]}
        self.assertEqual(sorted(cards), sorted(devices))
        self.assertEqual({d: c["status"] for d, c in cards.items()}, results,
                         "the summary says otherwise than the cards' results")
        for device, card in cards.items():
            disks[device].add(card["disk"])
        for device, seen in disks.items():
            self.assertEqual(len(seen), 1, f"{device} carries the disk numbers {seen}")
            listed = {listed_before.get(device), listed_after.get(device)} - {None}
            if listed:  # `list` shows ten disks: a card beyond them has no number to compare
                self.assertIn(seen.pop(), listed, f"the disk number of {device}")
        return summary, results, cards


class RestoreOntoSeveralCards(SeveralCardsTest):
    def test_a_card_whose_writes_fail_fails_alone_and_is_named(self):
        data = random.Random(3).randbytes(CARD_SIZE)
        image = self.write_image("card.bin", data)
        good = [self.loop_disk(f"good{i}.img", bytes(CARD_SIZE)) for i in range(3)]
        bad = self.faulty_card(bytes(CARD_SIZE), f"write-error-at={CARD_SIZE // 2}")
        devices = [good[0].device, bad.device, good[1].device, good[2].device]
        for options in (["--progress", "json"], []):
            with self.subTest(options=options):
                for card in good:
                    with open(card.device, "r+b") as f:
                        f.write(bytes(CARD_SIZE))
                        os.fsync(f.fileno())
                numbers = disk_numbers()
                r = cli("restore", image, *devices, "--all", "--yes", *options)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                for card in good:
                    self.assertTrue(card.read() == data, f"{card.device} is not the image")
                for device in devices:
                    status = "failed" if device == bad.device else "success"
                    self.assertTrue(result_line(r.stderr, device, status),
                                    f"no line saying {device}: {status}: {r.stderr}")
                self.assertTrue(summary_names(r.stderr, FAILED, bad.device),
                                "the summary does not name the failed card: " + r.stderr)
                if options:
                    summary, results, cards = self.json_run(r.stdout, devices, numbers)
                    self.assertEqual((summary["status"], summary["exit_code"]), ("failed", 1))
                    self.assertEqual(summary["failed"], [bad.device])
                    self.assertEqual(results, {d: "failed" if d == bad.device else "success"
                                               for d in devices})
                    self.assertEqual(cards[bad.device]["exit_code"], 1)
                    self.assertIn(f"write {bad.device} at offset", cards[bad.device]["message"])
                else:
                    self.assertEqual(r.stdout, "", "output other than JSON on standard output")
                    self.assertNotIn("\r", r.stderr, "a terminal's redraw into a pipe")


class BackupOfSeveralCards(SeveralCardsTest):
    def test_each_image_holds_its_own_card(self):
        data = [random.Random(20 + i).randbytes(CARD_SIZE) for i in range(3)]
        cards = [self.loop_disk(f"card{i}.img", d) for i, d in enumerate(data)]
        devices = [c.device for c in cards]
        cases = [  # (options, image name ending, the image's bytes)
            ([], ".bin", contents),
            (["--compress"], ".zip", lambda image: sh_bytes("unzip", "-p", image)),
        ]
        for options, ending, image_bytes in cases:
            with self.subTest(options=options):
                numbers = disk_numbers()
                images = [self.path(f"card{i}{ending}") for i in range(3)]
                # The first card by a link to its device, as a script names a card by its
                # /dev/disk/by-id link (a number is refused without a terminal), the others
                # by path.
                link = self.path(f"link-to-card0{ending}")
                os.symlink(devices[0], link)
                operands = [f"{link}:{images[0]}"] + \
                    [f"{d}:{i}" for d, i in zip(devices[1:], images[1:])]
                r = cli("backup", *operands, "--all", "--yes", "--json", *options)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                for device, image, expected in zip(devices, images, data):
                    self.assertTrue(image_bytes(image) == expected,
                                    f"{image} does not hold {device}")
                summary, results, entries = self.json_run(r.stdout, devices, numbers)
                self.assertEqual((summary["status"], summary["exit_code"]), ("success", 0))
                self.assertEqual(summary["failed"], [])
                self.assertEqual({d: e["image"] for d, e in entries.items()},
                                 dict(zip(devices, images)))


def sh_bytes(*args):
    return subprocess.run(args, capture_output=True, check=True).stdout


class WholeCommandRefusals(SeveralCardsTest):
    def test_refused_command_writes_nothing(self):
        size = 4 * MiB
        a = self.loop_disk("a.img", random.Random(1).randbytes(32 * MiB))
        b = self.loop_disk("b.img", random.Random(2).randbytes(32 * MiB))
        mounted = PartitionedCard(self.folder, "mounted.img", 32 * MiB)
        self.addCleanup(mounted.detach)
        # No access time written when the program looks at the image on the card.
        sh("mount", "-o", "remount,noatime", mounted.mount_point)
        image = self.write_image("card.bin", random.Random(4).randbytes(size))
        on_card = os.path.join(mounted.mount_point, "card.bin")
        shutil.copyfile(image, on_card)
        link = self.path("link-to-a")
        os.symlink(a.device, link)
        os.sync()
        number_of_a = disk_numbers().get(a.device)  # None: beyond the ten `list` shows
        new = [self.path("new1.bin"), self.path("new2.bin")]
        same_card, one_image, on_a_card = ("name the same card", "would both be backed up",
                                           "Cannot select the same drive.")
        cases = [  # (what, exit code, arguments, what standard error says)
            # Without a terminal a number, which moves as disks come and go, is refused
            # with the name that stays with the card.
            ("a disk by number", 2,
             ["backup", f"{number_of_a}:{new[0]}", f"{b.device}:{new[1]}"],
             f"disk {number_of_a} is a place in the list"),
            ("a disk by path and by a link to it", 2, ["restore", image, a.device, link],
             same_card),
            ("two backups into one image", 2,
             ["backup", f"{a.device}:{new[0]}", f"{b.device}:{new[0]}"], one_image),
            ("the restore's image on a listed card", 3,
             ["restore", on_card, a.device, mounted.device], on_a_card),
            ("a backup's image on a listed card", 3,
             ["backup", f"{a.device}:{os.path.join(mounted.mount_point, 'new.bin')}",
              f"{mounted.device}:{new[1]}"], on_a_card),
            ("a number that names no disk", 2, ["restore", image, a.device, "99"], "no disk 99"),
            ("a path that names no disk", 2, ["restore", image, "/dev/no-such-card", a.device],
             "/dev/no-such-card"),
        ]

        def state():
            return ([c.read() for c in (a, b, mounted)], os.listdir(self.folder),
                    os.listdir(mounted.mount_point), mounted.is_mounted())
        before = state()
        for what, code, args, why in cases:
            with self.subTest(what):
                if number_of_a is None and "by number" in what:
                    self.skipTest(f"{a.device} has no number: other loop devices come first")
                r = cli(*args, "--size", str(size), "--yes")
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                self.assertIn(why, r.stderr)
                self.assertTrue(state() == before, "a refused command changed a card or "
                                "made a file: " + r.stderr)


class InterruptedCards(SeveralCardsTest):
    """One Ctrl-C cancels every job as it cancels one: each ends interrupted, the command
    with 130, and a backup leaves no partial image."""

    def test_every_job_ends_interrupted(self):
        data = random.Random(9).randbytes(CARD_SIZE)
        cases = [  # (command, the phase each card is in once its job runs, the summary's line)
            ("restore", "write", INCOMPLETE),
            ("backup", "read", FAILED),
        ]
        for command, phase, heading in cases:
            with self.subTest(command):
                cards = [self.faulty_card(data if command == "backup" else bytes(CARD_SIZE),
                                          SLOW) for _ in range(3)]
                devices = [c.device for c in cards]
                images = self.path(f"{command} images")
                os.mkdir(images)
                if command == "restore":
                    args = [self.write_image("card.bin", data), *devices]
                else:
                    args = [f"{d}:{os.path.join(images, f'{i}.bin')}"
                            for i, d in enumerate(devices)]
                self.interrupt(command, args, devices, phase, heading)
                self.assertEqual(os.listdir(images), [], "a partial image was left")
                for card in cards:
                    card.close()  # fails the test when a loop device stays held

    def interrupt(self, command, args, devices, phase, heading):
        numbers = disk_numbers()
        out_path, err_path = self.path("out.txt"), self.path("err.txt")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            # A shell's background job inherits SIGINT ignored; Ctrl-C must reach the program.
            process = subprocess.Popen(
                ["env", "--default-signal=INT", faulty.CLI, "--include-loop", command, *args,
                 "--all", "--yes", "--progress", "json"],
                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))

        def printed(path):
            with open(path, errors="replace") as f:
                return f.read()

        def output():
            return "It printed, last: " + repr((printed(out_path) + printed(err_path))[-3000:])

        def running_cards():
            lines = printed(out_path).splitlines()
            objects = [json.loads(line) for line in lines[:-1]]  # the last may be partial
            return {o.get("card") for o in objects
                    if o["type"] == "progress" and o.get("phase") == phase}

        jobs = set()

        def every_card_runs():
            jobs.update(children_of(process.pid))
            return process.poll() is not None or running_cards() == set(devices)
        wait_for(every_card_runs, NO_HANG, f"a {phase} progress object of each card", output)
        self.assertIsNone(process.poll(), "ended before it was interrupted: " + output())
        self.assertGreaterEqual(len(jobs), len(devices), "fewer jobs than cards")

        process.send_signal(signal.SIGINT)
        try:
            process.wait(timeout=NO_HANG)
        except subprocess.TimeoutExpired:
            self.fail(f"one Ctrl-C did not end the command within {NO_HANG} s. " + output())
        self.assertEqual(process.returncode, 130, output())
        wait_for(lambda: all(ended(pid) for pid in jobs), 30, "every job has ended", output)
        stdout, stderr = printed(out_path), printed(err_path)
        summary, results, _ = self.json_run(stdout, devices, numbers)
        self.assertEqual((summary["status"], summary["exit_code"]), ("interrupted", 130))
        self.assertEqual(results, {d: "interrupted" for d in devices})
        self.assertEqual(sorted(summary["failed"]), sorted(devices))
        for device in devices:
            self.assertTrue(result_line(stderr, device, "interrupted"), stderr)
            self.assertTrue(summary_names(stderr, heading, device),
                            f"the summary does not name {device} after {heading!r}: {stderr}")


if __name__ == "__main__":
    faulty.CLI = os.path.abspath(sys.argv.pop(1))
    faulty.require_root_loop_devices_and_fuse()
    unittest.main(verbosity=2)
