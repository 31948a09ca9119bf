#!/usr/bin/env python3
"""Risk: a script that follows a transfer gets output it cannot parse, a progress that goes
back or stops short, no result (or the wrong one) when a transfer fails, is refused or is
interrupted, a question that hangs a script; a dry run that writes, creates, unmounts or
says a plan other than the one the worker takes; a log that gets no progress or gets
terminal redraws."""
import hashlib
import json
import os
import pty
import re
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_simulated_test as fixture  # noqa: E402  (the simulated-disk fixture, shared)
from cli_simulated_test import MiB, SimulatedFolder, pattern, wait_until  # noqa: E402

CLI = None
RESULT_KEYS = {"type", "status", "exit_code", "image", "sha256", "elapsed_ms", "message"}
# Disk 1 read slowly: every read of at most 1 MiB takes 250 ms, about 12 s for 48 MiB, so
# that a transfer runs past the plain line's five seconds and can be interrupted.
SLOW_SOURCE = "fault disk=1 short-reads=1048576 read-delay-ms=250"
# A plan with a tail: the first part, a gap, then the card's last 512 bytes.
TAIL_PLAN = 16 * MiB + 1536


def run(sim, *args, stdin=subprocess.DEVNULL, timeout=300):
    return subprocess.run([CLI, "--simulate", sim.dir, *args], stdin=stdin,
                          capture_output=True, text=True, timeout=timeout)


def json_lines(test, stdout):
    """Every line of standard output as a JSON object: a line that is not one fails."""
    objects = []
    for line in stdout.splitlines():
        try:
            objects.append(json.loads(line))
        except ValueError:
            test.fail(f"not a JSON line on standard output: {line!r}")
    return objects


def snapshot(sim):
    """Every file of the simulated folder with the hash of its bytes."""
    files = {}
    for root, _, names in os.walk(sim.dir):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, sim.dir)] = hashlib.sha256(f.read()).hexdigest()
    return files


class OutputTest(unittest.TestCase):
    def setUp(self):
        self.sim = SimulatedFolder()
        self.addCleanup(self.sim.cleanup)
        self.source = pattern(self.sim.size, 1)
        self.sim.write("source.img", self.source)
        self.sim.write("target.img", bytes(self.sim.size))
        self.image = self.sim.path("card.bin")
        # The simulated disks' files are made at the first run: made now, before any
        # snapshot is taken.
        self.assertEqual(run(self.sim, "list").returncode, 0)

    def transfer(self, code, *args):
        """Runs a transfer with --json and checks what every one must hold: JSON lines only
        on standard output, a progress that never goes back, and one result as the last
        line with the exit code; returns (result, objects, completed process)."""
        r = run(self.sim, *args, "--json")
        self.assertEqual(r.returncode, code, f"{args}: {r.stdout}{r.stderr}")
        objects = json_lines(self, r.stdout)
        self.assertTrue(objects, f"{args}: no JSON output")
        result = objects[-1]
        self.assertEqual(result["type"], "result", objects)
        self.assertEqual([o["type"] for o in objects].count("result"), 1, objects)
        self.assertLessEqual(RESULT_KEYS, set(result), result)
        self.assertEqual(result["exit_code"], code)
        self.assertIsInstance(result["elapsed_ms"], int)
        done = [o["bytes_done"] for o in objects if o["type"] == "progress"]
        self.assertEqual(done, sorted(done), "bytes_done went back")
        self.assertNotIn("\r", r.stderr, "a progress line was drawn beside the JSON")
        return result, objects, r


class JsonResults(OutputTest):
    def test_successful_transfers_end_with_all_bytes_done_and_a_success(self):
        # (arguments, phase); each runs on what the one before left. The backup leaves the
        # image's SHA-256 file, so restore and verify check the image against it first.
        cases = [
            (["backup", "1", self.image, "--all"], "read"),
            (["restore", self.image, "2", "--all", "--yes"], "write"),
            (["verify", self.image, "2", "--all"], "verify"),
        ]
        for args, phase in cases:
            checked = args[0] != "backup"
            with self.subTest(args=args):
                result, objects, _ = self.transfer(0, *args)
                self.assertEqual(result["status"], "success")
                self.assertIsNone(result["message"])
                self.assertEqual(result["image"], self.image)
                self.assertEqual(objects[0]["type"], "plan")
                progress = [o for o in objects if o["type"] == "progress"]
                self.assertTrue(progress, "no progress object")
                phases = [o["phase"] for o in progress]
                self.assertEqual(set(phases), {"check", phase} if checked else {phase})
                if checked:  # the whole check before the first byte of the transfer
                    self.assertEqual(phases, sorted(phases, key=lambda p: p != "check"))
                self.assertEqual(progress[-1]["bytes_done"], progress[-1]["bytes_total"])
                self.assertEqual(progress[-1]["bytes_total"], self.sim.size)
                self.assertEqual("card_incomplete" in result, args[0] == "restore", result)
                self.assertIs(result.get("card_incomplete", False), False)
        with open(self.image, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        result, _, _ = self.transfer(0, "backup", "1", self.image, "--all", "--yes")
        self.assertEqual(result["sha256"], digest, "the result's digest is not the image's")
        self.assertEqual(self.sim.read("target.img"), self.source)

    def test_failing_verify_names_the_first_differing_disk_offset(self):
        self.sim.write("card.bin", self.source)
        self.sim.write("target.img", self.source)
        for offset in (3 * MiB + 77, self.sim.size - 1):
            with self.subTest(offset=offset):
                self.sim.write("target.img", self.source)
                self.sim.write("target.img", bytes([self.source[offset] ^ 0x40]), offset)
                result, _, r = self.transfer(1, "verify", self.image, "2", "--all")
                self.assertEqual(result["status"], "failed")
                self.assertEqual(result["first_difference"], offset)
                self.assertIn(f"differs at disk offset {offset} ", result["message"])
                self.assertIn(f"differs at disk offset {offset} ", r.stderr)
        self.sim.write("target.img", self.source)
        result, _, _ = self.transfer(0, "verify", self.image, "2", "--all")
        self.assertIsNone(result["first_difference"])

    def test_refusals_give_a_refused_result_and_write_nothing(self):
        self.sim.write("big.bin", bytes(self.sim.size + 512))
        self.sim.write("card.bin", self.source)
        cases = [
            (3, ["backup", "1", self.sim.path("new.bin"), "--size", "1000"], "Specified size"),
            (3, ["backup", "1", self.image, "--all"], "--yes"),  # the image exists
            (3, ["restore", self.sim.path("missing.bin"), "2", "--all", "--yes"],
             "Specified file does not exist."),
            (3, ["restore", self.sim.path("big.bin"), "2", "--all", "--yes"], "too large"),
            (3, ["restore", self.image, "2", "--all"], "--yes"),  # no question with JSON
            (3, ["verify", self.sim.path("big.bin"), "2", "--all"], "too large"),
            (4, ["backup", "3", self.sim.path("new.bin"), "--all"], "being used"),
            (3, ["backup", "1", self.sim.path("no-such-folder/new.bin"), "--all"],
             "cannot be created"),
        ]
        before = snapshot(self.sim)
        for code, args, text in cases:
            with self.subTest(args=args):
                result, _, _ = self.transfer(code, *args)
                self.assertEqual(result["status"], "refused")
                self.assertIn(text, result["message"])
                # A restore refused before it wrote leaves its card as it was.
                if args[0] == "restore":
                    self.assertIs(result["card_incomplete"], False)
                self.assertEqual(snapshot(self.sim), before, "a refusal changed a file")

    def test_json_without_yes_never_waits_for_an_answer_on_a_terminal(self):
        # On a terminal the question would be asked and read from it; with JSON it is
        # refused at once, as without a terminal.
        self.sim.write("card.bin", self.source)
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        cases = [["restore", self.image, "2", "--all"], ["backup", "1", self.image, "--all"]]
        try:
            for args in cases:
                with self.subTest(args=args):
                    r = run(self.sim, *args, "--json", stdin=slave, timeout=60)
                    self.assertEqual(r.returncode, 3, r.stderr)
                    result = json_lines(self, r.stdout)[-1]
                    self.assertEqual(result["status"], "refused")
        finally:
            os.close(slave)
        self.assertEqual(self.sim.read("target.img"), bytes(self.sim.size))
        self.assertEqual(self.sim.read("card.bin"), self.source)


class Quiet(OutputTest):
    def test_quiet_says_nothing_of_a_success_and_still_says_a_failure(self):
        # Each runs on what the one before left. Disk 1's volume is ejected after a backup,
        # which a run that is not quiet says.
        cases = [
            (["backup", "1", self.image, "--all", "--yes"], "SHA-256: "),
            (["restore", self.image, "2", "--all", "--yes"], ""),
            (["verify", self.image, "2", "--all"], ""),
        ]
        for args, output in cases:
            with self.subTest(args=args):
                loud = run(self.sim, *args)
                self.assertEqual(loud.returncode, 0, loud.stderr)
                self.assertIn("completed.", loud.stderr)
                r = run(self.sim, *args, "-q")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "")
                self.assertEqual(r.stdout[:len(output)], output)
                self.assertEqual(r.stdout.count("\n"), 1 if output else 0, r.stdout)
        self.sim.write("target.img", bytes(1), 5 * MiB)
        r = run(self.sim, "verify", self.image, "2", "--all", "-q")
        self.assertEqual(r.returncode, 1)
        self.assertIn("Verify Error.", r.stderr)


class SlowTransfers(OutputTest):
    def setUp(self):
        super().setUp()
        self.sim.set_faults(SLOW_SOURCE)

    def start(self, *args, stderr=subprocess.PIPE):
        p = subprocess.Popen([CLI, "--simulate", self.sim.dir, *args], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=stderr, text=True)
        self.addCleanup(p.stdout.close)
        if p.stderr:
            self.addCleanup(p.stderr.close)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        return p

    def test_interrupted_backup_reports_progress_then_an_interrupted_result(self):
        p = self.start("backup", "1", self.image, "--all", "--json")
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(p.stdout), daemon=True)
        reader.start()
        moving = lambda: [json.loads(l) for l in list(lines)
                          if json.loads(l)["type"] == "progress" and json.loads(l)["bytes_done"]]
        # Two objects that show bytes done: the progress comes while the copy runs.
        wait_until(lambda: len(moving()) >= 2, "two progress objects with bytes done")
        p.send_signal(signal.SIGINT)
        err = p.stderr.read()
        p.wait(timeout=120)
        reader.join(timeout=60)
        self.assertEqual(p.returncode, 130, err)
        objects = [json.loads(l) for l in lines]
        self.assertEqual(objects[0]["type"], "plan")
        result = objects[-1]
        self.assertEqual(result["type"], "result")
        self.assertEqual(result["status"], "interrupted")
        self.assertEqual(result["exit_code"], 130)
        self.assertIsNone(result["sha256"])
        self.assertIn("Interrupted", result["message"])
        progress = [o for o in objects if o["type"] == "progress"]
        done = [o["bytes_done"] for o in progress]
        self.assertEqual(done, sorted(done), "bytes_done went back")
        self.assertLess(done[-1], self.sim.size, "an interrupted copy shown complete")
        self.assertTrue(any(isinstance(o["bytes_per_second"], int) and o["bytes_per_second"] > 0
                            for o in progress), "no speed in any progress object")
        self.assertFalse(os.path.exists(self.image))
        self.assertFalse(os.path.exists(self.image + ".partial"))

    def test_log_gets_plain_progress_lines_without_redraws(self):
        log_path = self.sim.path("log.txt")
        with open(log_path, "w") as log:
            p = self.start("backup", "1", self.image, "--all", "--no-verify", stderr=log)
            out, _ = p.communicate(timeout=300)
        self.assertEqual(p.returncode, 0, out)
        with open(log_path, newline="") as f:
            err = f.read()
        self.assertNotIn("\r", err, "a terminal redraw in a log")
        # The plain line before the end: percent, the status and the speed or its measuring.
        lines = [l for l in err.split("\n") if re.match(r"^\s*\d+%  Reading\.\.\.", l)]
        self.assertTrue(lines, f"no plain progress line in: {err}")
        end = err.index("Reading is completed.")
        self.assertLess(err.index(lines[0]), end)
        self.assertEqual(self.sim.read("source.img"), self.source)


class DryRun(OutputTest):
    def plan_line(self, err, word):
        lines = [l for l in err.splitlines() if l.startswith(f"{word} plan: ")]
        self.assertEqual(len(lines), 1, err)
        return lines[0]

    def test_dry_run_says_the_plan_and_changes_nothing(self):
        self.sim.write("card.bin", self.source)
        size = self.sim.size
        tail_start = size - 512
        whole = "bytes 0-50,331,647 of the card "
        with_tail = (f"bytes 0-{TAIL_PLAN - 513:,} (first part) and {tail_start:,}-{size - 1:,} "
                     f"(tail; the {size - TAIL_PLAN:,} bytes between are skipped)")
        new_image = self.sim.path("new.bin")
        # (arguments, the plan's word, texts of its line, its JSON's first part, gap, tail)
        cases = [
            (["backup", "1", new_image, "--all"], "Backup",
             ["the whole card (--all)", whole, "(raw, verify on)"], (size, 0, 0)),
            (["backup", "1", new_image, "--size", str(TAIL_PLAN), "--compress", "--no-verify"],
             "Backup", [f"{TAIL_PLAN:,} bytes as given (--size)", with_tail,
                        "(compressed, ZIP, verify off)"], (TAIL_PLAN - 512, size - TAIL_PLAN, 512)),
            (["backup", "1", self.image, "--all", "--yes"], "Backup",
             ["card.bin exists; a backup replaces it only once it has succeeded"], (size, 0, 0)),
            (["restore", self.image, "2", "--all", "--yes"], "Restore",
             ["(raw, verify on) onto " + whole], (size, 0, 0)),
        ]
        self.sim.write("tail.bin", self.source[:TAIL_PLAN - 512] + self.source[-512:])
        cases.append((["restore", self.sim.path("tail.bin"), "2", "--size", str(TAIL_PLAN), "--yes",
                       "--no-verify"], "Restore", [with_tail, "verify off"],
                      (TAIL_PLAN - 512, size - TAIL_PLAN, 512)))
        before = snapshot(self.sim)
        for args, word, texts, (first, gap, tail) in cases:
            disk = "2" if word == "Restore" else "1"
            with self.subTest(args=args):
                r = run(self.sim, *args, "--dry-run")
                self.assertEqual(r.returncode, 0, r.stderr)
                line = self.plan_line(r.stderr, word)
                for text in ["SD card (the default kind)", "48.00MB", "50,331,648 bytes",
                             "Source Card" if disk == "1" else "Simulated disk",
                             self.sim.path("source.img" if disk == "1" else "target.img")] + texts:
                    self.assertIn(text, r.stderr if "exists" in text else line)
                self.assertIn("Dry run: nothing was written", r.stderr)
                self.assertEqual(snapshot(self.sim), before, "a dry run changed a file")
                self.assertNotIn("safely removed", r.stderr, "a dry run let go of the card")
                # The same plan for a script.
                j = self.transfer(0, *args, "--dry-run")[1][0]
                self.assertEqual(j["type"], "plan")
                self.assertTrue(j["dry_run"])
                self.assertEqual(j["disk"]["number"], int(disk))
                self.assertEqual((j["first_part"]["length"], j["gap"]["length"], j["tail"]["length"]),
                                 (first, gap, tail))
                self.assertEqual(j["tail"]["offset"] + j["tail"]["length"],
                                 size if tail else first)
                self.assertEqual(snapshot(self.sim), before, "a dry run changed a file")

    def test_dry_run_neither_locks_nor_unmounts_the_cards_volume(self):
        # Another program holds the target card's volume: the real restore fails as it
        # takes the volume, after the question; a dry run, which never takes it, does not.
        self.sim.set_faults("volume F disk=2 held=yes")
        self.sim.write("card.bin", self.source)
        args = ["restore", self.image, "2", "--all", "--yes"]
        dry = run(self.sim, *args, "--dry-run")
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertIn("volumes: F", dry.stderr)
        real = run(self.sim, *args)
        self.assertEqual(real.returncode, 4, real.stderr)
        self.assertEqual(self.sim.read("target.img"), bytes(self.sim.size))

    def test_dry_run_refuses_where_the_real_run_would(self):
        self.sim.write("card.bin", self.source)
        self.sim.write("big.bin", bytes(self.sim.size + 512))
        cases = [
            ["backup", "1", self.sim.path("new.bin"), "--size", "1000"],
            ["backup", "1", self.sim.path("new.bin")],  # the card is below the default size
            ["backup", "0", self.sim.path("new.bin"), "--all"],  # the running system's disk
            ["backup", "1", self.image, "--all"],  # exists, and no --yes without a terminal
            ["restore", self.sim.path("big.bin"), "2", "--all", "--yes"],
            ["restore", self.image, "2", "--all"],  # no --yes without a terminal
        ]
        before = snapshot(self.sim)
        for args in cases:
            with self.subTest(args=args):
                real = run(self.sim, *args)
                dry = run(self.sim, *args, "--dry-run")
                self.assertEqual(real.returncode, 3, real.stderr)
                self.assertEqual(dry.returncode, 3, dry.stderr)
                self.assertNotIn("Dry run", dry.stderr)
                self.assertEqual(snapshot(self.sim), before)


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    fixture.CLI = CLI
    unittest.main(verbosity=2)
