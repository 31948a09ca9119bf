#!/usr/bin/env python3
"""Risk: the installed orvane-cli misreading a size (1000 for 1024, a suffix dropped), a
usage error that does not say what to type instead or exits with a code other than 2, help
that differs between its two spellings or hides a default, a --version that needs a disk,
and English left in the Japanese help and errors."""
import os
import re
import subprocess
import sys
import unittest

from cli_simulated_test import MiB, SimulatedFolder, pattern

CLI = None
ENGLISH = {"LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": "", "LANG": "C.UTF-8"}
JAPANESE = dict(ENGLISH, LANG="ja_JP.UTF-8")


def run(*args, env=ENGLISH):
    return subprocess.run([CLI, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120, env=dict(os.environ, **env))


class Help(unittest.TestCase):
    def test_version_needs_no_disk(self):
        # A folder that holds no simulated disks: --version must not look at it.
        r = run("--version", "--simulate", "/nonexistent-orvane-folder")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "orvane-cli 1.0.3.0\n", ""))
        self.assertEqual(run("-V").stdout, "orvane-cli 1.0.3.0\n")

    def test_both_spellings_of_a_commands_help_agree_and_state_the_defaults(self):
        for command in ("list", "info", "backup", "restore", "verify"):
            with self.subTest(command=command):
                a, b, c = run("help", command), run(command, "--help"), run(command, "-h")
                self.assertEqual([r.returncode for r in (a, b, c)], [0, 0, 0], a.stderr)
                self.assertEqual(a.stdout, b.stdout)
                self.assertEqual(a.stdout, c.stdout)
                self.assertIn(f"Usage: orvane-cli {command}", a.stdout)
                self.assertIn("Exit codes:", a.stdout)
        backup = run("help", "backup").stdout
        for text in ("--card sd|cfast", "Default: sd.", "1,019,215,872", "not the whole card",
                     "-a, --all", "Copy the whole card.", "-s, --size SIZE", "Copy SIZE bytes",
                     "KiB", "powers of 1000", "--no-verify", "Default: verification on."):
            self.assertIn(text, backup)

    def test_overview_lists_the_commands_and_points_to_their_help(self):
        for args in ((), ("--help",), ("help",)):
            with self.subTest(args=args):
                r = run(*args) if args else run("help")
                self.assertEqual(r.returncode, 0)
                for command in ("list", "info", "backup", "restore", "verify"):
                    self.assertRegex(r.stdout, rf"\n  {command} +\S")
                self.assertIn("orvane-cli help COMMAND", r.stdout)
        self.assertEqual(run().returncode, 2, "no command at all is a usage error")


class UsageErrors(unittest.TestCase):
    def test_mistakes_exit_2_with_a_reason_and_the_way_to_help(self):
        cases = [
            (["backup", "1", "x.img", "--verfy"],
             "orvane-cli: '--verfy' is not an option of backup; that is on by default, and "
             "--no-verify turns it off\nTry 'orvane-cli backup --help'.\n"),
            (["backup", "1", "x.img", "--compres"],
             "orvane-cli: '--compres' is not an option of backup; did you mean '--compress'?\n"
             "Try 'orvane-cli backup --help'.\n"),
            (["bakcup", "1", "x.img"],
             "orvane-cli: unknown command 'bakcup'; did you mean 'backup'?\n"
             "Try 'orvane-cli --help'.\n"),
            (["verify", "x.img", "1", "--compress"],
             "orvane-cli: --compress does not apply to verify\nTry 'orvane-cli verify --help'.\n"),
        ]
        for args, stderr in cases:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", stderr))


class Sizes(unittest.TestCase):
    def setUp(self):
        self.sim = SimulatedFolder()
        self.addCleanup(self.sim.cleanup)
        self.source = pattern(self.sim.size, 7)
        self.sim.write("source.img", self.source)

    def test_a_size_with_a_suffix_is_the_plan(self):
        # An SD card's plan of SIZE bytes: the first SIZE - 512 bytes and the last 512.
        for size_text, size in (("1M", MiB), ("512K", 512 * 1024), ("1MiB", MiB)):
            with self.subTest(size=size_text):
                image = self.sim.path(f"card-{size_text}.img")
                # The global option after the command's own, the short spelling of --size.
                r = run("backup", "1", image, "-s", size_text, "--simulate", self.sim.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(image, "rb") as f:
                    self.assertEqual(f.read(), self.source[:size - 512] + self.source[-512:])

    def test_refused_sizes_are_named_in_bytes(self):
        larger = "The size given with --size ({} bytes) is larger than the card"
        for size_text, says in (("4G", larger.format("4,294,967,296")),
                                ("4GB", larger.format("4,000,000,000")),
                                ("1T", larger.format("1,099,511,627,776")),
                                ("1000KB", "(Specified size : 1000000)")):
            with self.subTest(size=size_text):
                image = self.sim.path("refused.img")
                r = run("--simulate", self.sim.dir, "backup", "1", image, "--size", size_text)
                self.assertEqual(r.returncode, 3, r.stderr)
                self.assertIn(says, r.stderr)
                self.assertFalse(os.path.exists(image))


# Words that stay as they are in the Japanese texts: names of the program, its commands and
# options, operand names, values and formats.
KEPT = {"orvane", "cli", "list", "info", "backup", "restore", "verify", "help", "version",
        "compress", "no", "card", "sd", "cfast", "all", "size", "yes", "quiet", "dry", "run",
        "progress", "auto", "json", "internal", "ok", "simulate", "include", "loop", "DISK",
        "IMAGE", "OPTIONS", "COMMAND", "OPERANDS", "SIZE", "DIR", "SD", "CFast", "ZIP", "JSON",
        "deflate", "dev", "sdb", "disks", "conf", "ORVANE_INCLUDE_LOOP", "K", "M", "G", "T",
        "disk", "by", "id",  # the folder /dev/disk/by-id
        "default", "range", "SHA",  # the option --default-range, the SHA-256 line
        "KiB", "MiB", "GiB", "TiB", "KB", "MB", "GB", "TB", "verfy", "bakcup", "img", "x"}


def english_words(text):
    return sorted({w for w in re.findall(r"[A-Za-z_]{2,}", text) if w not in KEPT})


class Japanese(unittest.TestCase):
    def test_help_and_errors_have_no_english_sentence_left(self):
        for args in (["--help"], ["help", "backup"], ["restore", "--help"], ["verify", "-h"],
                     ["list", "--help"], ["info", "--help"]):
            with self.subTest(args=args):
                r = run(*args, env=JAPANESE)
                self.assertEqual(r.returncode, 0)
                self.assertIn("オプション:", r.stdout)
                self.assertEqual(english_words(r.stdout), [])
        for args in (["backup", "1", "x.img", "--verfy"], ["bakcup"], ["backup", "1"],
                     ["backup", "1", "x.img", "--size", "12k"], ["verify", "x.img", "1", "--yes"]):
            with self.subTest(args=args):
                r = run(*args, env=JAPANESE)
                self.assertEqual(r.returncode, 2)
                self.assertIn("詳しくは", r.stderr)
                self.assertEqual(english_words(r.stderr), [])


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
