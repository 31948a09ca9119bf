#!/usr/bin/env python3
"""Risk: a command naming several cards letting one card's fault stop or spoil the others,
calling the whole command a success when one card failed, not naming the failed or
incomplete card, writing anything when the command must be refused as a whole, or hanging
(or leaving jobs running) after Ctrl-C. On simulated disks: no root needed.

    several_cards_simulated_test.py ORVANE_CLI
"""
import json
import os
import signal
import subprocess
import sys
import threading
import unittest

import cli_simulated_test as simulated
from cli_simulated_test import MiB, SimulatedFolder, pattern

CLI = None
SIZE = 24 * MiB
# Three more cards beside the folder's source (1) and target (2): disks 5, 6 and 7.
CARDS = "\n".join(f"disk {n} file=card{n}.img size={SIZE} removable=yes" for n in (5, 6, 7))
# A volume with room for one card's image, not for two.
CARDS += f"\nvolume D disk=0 free={SIZE + SIZE // 4}"


def run(folder, *args):
    return subprocess.run([CLI, "--simulate", folder.dir, *args], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=120)


def json_lines(stdout):
    return [json.loads(line) for line in stdout.splitlines()]


def summary_of(stdout):
    summaries = [o for o in json_lines(stdout) if o["type"] == "summary"]
    assert len(summaries) == 1, stdout
    return summaries[0]


class SeveralCards(unittest.TestCase):
    def setUp(self):
        self.image = pattern(SIZE, 3)
        self.sim = SimulatedFolder(size=SIZE, extra=CARDS)
        self.sim.write("image.bin", self.image)
        for n in (5, 6, 7):
            self.sim.write(f"card{n}.img", bytes(SIZE))

    def tearDown(self):
        self.sim.cleanup()

    def card(self, n):
        return self.sim.read(f"card{n}.img")

    def device(self, n):
        return os.path.realpath(self.sim.path(f"card{n}.img"))

    def test_one_failing_card_leaves_the_others_written_and_is_named(self):
        for fault in (f"write-error-at={12 * MiB}", f"vanish-after={12 * MiB}"):
            with self.subTest(fault=fault):
                for n in (5, 6, 7):
                    self.sim.write(f"card{n}.img", bytes(SIZE))
                self.sim.set_faults(CARDS + f"\nfault disk=6 {fault}")
                r = run(self.sim, "restore", self.sim.path("image.bin"), "5", "6", "7",
                        "--all", "--yes", "--progress", "json")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(self.card(5), self.image)
                self.assertEqual(self.card(7), self.image)
                self.assertNotEqual(self.card(6), self.image)
                summary = summary_of(r.stdout)
                self.assertEqual(summary["exit_code"], 1)
                by_disk = {c["disk"]: c for c in summary["cards"]}
                self.assertEqual([by_disk[n]["status"] for n in (5, 6, 7)],
                                 ["success", "failed", "success"])
                self.assertEqual([os.path.realpath(d) for d in summary["failed"]], [self.device(6)])
                self.assertEqual([os.path.realpath(d) for d in summary["incomplete"]],
                                 [self.device(6)])
                self.assertEqual([by_disk[n]["card_incomplete"] for n in (5, 6, 7)],
                                 [False, True, False])
                self.assertTrue(by_disk[6]["message"])
                # Every job's objects name their card; each card has its own result.
                results = [o for o in json_lines(r.stdout) if o["type"] == "result"]
                self.assertEqual(sorted(os.path.realpath(o["card"]) for o in results),
                                 sorted(self.device(n) for n in (5, 6, 7)))
                self.assertRegex(r.stderr, r"Failed: disk 6 \(")
                self.assertRegex(r.stderr, r"Incomplete.*disk 6 \(")

    def test_backups_of_several_cards_each_match_their_card(self):
        for n in (5, 6, 7):
            self.sim.write(f"card{n}.img", pattern(SIZE, n))
        images = {n: self.sim.path(f"backup{n}.bin") for n in (5, 6, 7)}
        r = run(self.sim, "backup", *[f"{n}:{images[n]}" for n in (5, 6, 7)], "--all", "-q")
        self.assertEqual(r.returncode, 0, r.stderr)
        for n in (5, 6, 7):
            with open(images[n], "rb") as f:
                self.assertEqual(f.read(), pattern(SIZE, n), f"disk {n}'s image")
        self.assertIn("Succeeded: 3 of 3 cards.", r.stderr)

    def test_whole_command_refusals_write_nothing(self):
        image = self.sim.path("image.bin")
        cases = [
            ("a card listed twice", 2, ["restore", image, "5", self.sim.path("card5.img")]),
            ("two backups into one image", 2,
             ["backup", f"5:{self.sim.path('x.bin')}", f"6:{self.sim.path('.')}/x.bin"]),
            ("the system's disk", 3, ["restore", image, "5", "0"]),
            ("images that fit one by one but not together", 3,
             ["backup", "5:D:\\x.bin", "6:D:\\y.bin", "--yes"]),
            ("no such disk", 2, ["restore", image, "5", "9"]),
            ("no --yes without a terminal", 3, ["restore", image, "5", "6"]),
        ]
        for what, code, args in cases:
            with self.subTest(what):
                r = run(self.sim, *args, "--all")
                self.assertEqual(r.returncode, code, r.stderr)
                for n in (5, 6, 7):
                    self.assertEqual(self.card(n), bytes(SIZE), f"disk {n} was written")
                self.assertFalse(os.path.exists(self.sim.path("x.bin")))
                self.assertFalse(os.path.exists(self.sim.path("volumes/D/x.bin")))

    def test_a_card_refused_by_its_own_checks_is_named_and_the_others_run(self):
        # Disk 3 is held by another program: its job refuses it before writing.
        r = run(self.sim, "restore", self.sim.path("image.bin"), "5", "3", "--all", "--yes",
                "--json")
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertEqual(self.card(5), self.image)
        summary = summary_of(r.stdout)
        self.assertEqual({c["disk"]: c["status"] for c in summary["cards"]},
                         {5: "success", 3: "refused"})
        # Refused by its checks, it was never touched: not incomplete.
        self.assertEqual(summary["incomplete"], [])
        self.assertNotIn("Incomplete", r.stderr)

    def start(self, *args):
        """Starts the command; its standard error is gathered in self.said as it comes."""
        p = subprocess.Popen([CLI, "--simulate", self.sim.dir, *args], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.said, out = [], []
        readers = [threading.Thread(target=lambda: self.said.extend(p.stderr)),
                   threading.Thread(target=lambda: out.extend(p.stdout))]
        for reader in readers:
            reader.start()

        def finish():
            if p.poll() is None:
                p.kill()
            p.wait()
            for reader in readers:
                reader.join()
            for n in (5, 6):
                if os.path.exists(self.sim.path(f"stalled-disk-{n}")):
                    os.remove(self.sim.path(f"stalled-disk-{n}"))
            return "".join(out), "".join(self.said)
        return p, finish

    def said_for_card(self, n, text):
        return any(line.startswith(f"disk {n} (") and text in line for line in self.said)

    def stall(self, direction):
        self.sim.set_faults(CARDS + "\n" + "\n".join(
            f"fault disk={n} stall-{direction}-at={8 * MiB}" for n in (5, 6)))

    def test_ctrl_c_cancels_every_job_and_names_the_incomplete_cards(self):
        for operation in ("restore", "backup"):
            with self.subTest(operation):
                self.stall("write" if operation == "restore" else "read")
                if operation == "restore":
                    args = ["restore", self.sim.path("image.bin"), "5", "6"]
                else:
                    args = ["backup", f"5:{self.sim.path('b5.bin')}", f"6:{self.sim.path('b6.bin')}"]
                p, finish = self.start(*args, "--all", "--yes", "--json")
                try:
                    for n in (5, 6):
                        simulated.wait_until(lambda: os.path.exists(self.sim.path(f"stalled-disk-{n}")),
                                             f"disk {n} stalls")
                    p.send_signal(signal.SIGINT)
                    # Each job waits for its stalled card; released, it ends cancelled.
                    for n in (5, 6):
                        simulated.wait_until(lambda: self.said_for_card(n, "Cancelling"),
                                             f"disk {n}'s job takes the interrupt")
                        os.remove(self.sim.path(f"stalled-disk-{n}"))
                    p.wait(timeout=60)
                finally:
                    out, err = finish()
                self.assertEqual(p.returncode, 130, err)
                summary = summary_of(out)
                self.assertEqual([c["status"] for c in summary["cards"]], ["interrupted"] * 2)
                if operation == "restore":
                    self.assertRegex(err, r"Incomplete.*disk 5 \(.*disk 6 \(")
                else:
                    leftovers = [f for f in os.listdir(self.sim.dir) if f.startswith("b5") or f.startswith("b6")]
                    self.assertEqual(leftovers, [], "a partial backup was left behind")

    def test_a_second_ctrl_c_ends_the_command_while_cards_stay_stalled(self):
        self.stall("write")
        p, finish = self.start("restore", self.sim.path("image.bin"), "5", "6", "--all", "--yes")
        try:
            for n in (5, 6):
                simulated.wait_until(lambda: os.path.exists(self.sim.path(f"stalled-disk-{n}")),
                                     f"disk {n} stalls")
            p.send_signal(signal.SIGINT)
            simulated.wait_until(lambda: any("Ctrl-C again" in line for line in self.said),
                                 "the first Ctrl-C is answered")
            p.send_signal(signal.SIGINT)
            p.wait(timeout=30)
        finally:
            _, err = finish()
        self.assertEqual(p.returncode, 130, err)
        # Each job quit without waiting for its card and said so itself.
        self.assertRegex(err, r"disk 5 \(.*\): Quit without waiting")
        self.assertRegex(err, r"disk 6 \(.*\): Quit without waiting")
        self.assertRegex(err, r"Incomplete.*disk 5 \(.*disk 6 \(")


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    simulated.CLI = CLI
    unittest.main(verbosity=2)
