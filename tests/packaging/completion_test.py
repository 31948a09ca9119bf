# Risk: the bash completion offers a command's options to another command, a wrong value
# for --card or --progress, files where a disk belongs (or disks where an image belongs),
# loop devices the program would not list, or breaks under bash-completion altogether.
import os
import subprocess
import sys
import tempfile
import unittest

COMPLETION = os.path.abspath(sys.argv.pop(1))
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def comp_words(line):
    """The words bash hands a completion function: blanks separate, and '=' is a word of
    its own (COMP_WORDBREAKS)."""
    words = []
    for word in line.split(" "):
        if "=" in word and word.startswith("-"):
            name, value = word.split("=", 1)
            words += [name, "=", value]
        else:
            words.append(word)
    return words


def complete(line, folder, environment=None):
    """COMPREPLY for the cursor at the end of `line`, run in `folder`."""
    words = comp_words(line)
    quoted = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
    script = f"""
source {BASH_COMPLETION}
source '{COMPLETION}'
COMP_WORDS=({quoted})
COMP_CWORD={len(words) - 1}
COMP_LINE='{line}'
COMP_POINT=${{#COMP_LINE}}
COMPREPLY=()
_orvane_cli orvane-cli "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    env = dict(os.environ)
    env.pop("ORVANE_INCLUDE_LOOP", None)
    env.update(environment or {})
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0 or done.stderr:
        raise AssertionError(f"bash failed on {line!r}: {done.returncode} {done.stderr}")
    return sorted(w for w in done.stdout.split("\n") if w)


def block_devices(loop):
    names = sorted(os.listdir("/sys/block"))
    keep = [n for n in names if not n.startswith(("ram", "zram"))]
    return sorted("/dev/" + n for n in keep if loop or not n.startswith("loop"))


class CompletionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(BASH_COMPLETION):
            raise unittest.SkipTest("bash-completion is not installed")
        cls.temp = tempfile.TemporaryDirectory()
        cls.folder = cls.temp.name
        for name in ("card.img", "card.zip", "other.bin"):
            open(os.path.join(cls.folder, name), "w").close()
        os.mkdir(os.path.join(cls.folder, "cards"))

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_words_offered_at_each_position(self):
        backup = ["--all", "--card", "--compress", "--default-range", "--dry-run", "--help", "--include-loop",
                  "--json", "--no-verify", "--progress", "--quiet", "--simulate", "--size",
                  "--version", "--yes"]
        cases = [
            # (line, expected COMPREPLY)
            ("orvane-cli ", ["backup", "help", "info", "list", "restore", "verify"]),
            ("orvane-cli re", ["restore"]),
            ("orvane-cli --simulate cards ve", ["verify"]),
            ("orvane-cli help ", ["backup", "help", "info", "list", "restore", "verify"]),
            ("orvane-cli help backup ", []),
            ("orvane-cli --", ["--help", "--include-loop", "--simulate", "--version"]),
            ("orvane-cli list --", ["--help", "--include-loop", "--json", "--simulate", "--version"]),
            ("orvane-cli backup --", backup),
            ("orvane-cli backup --c", ["--card", "--compress"]),
            ("orvane-cli restore --i", ["--include-loop", "--internal-ok"]),
            # verify writes nothing: nothing of backup's or restore's writing options.
            ("orvane-cli verify --", ["--all", "--card", "--help", "--include-loop", "--json",
                                      "--progress", "--quiet", "--simulate", "--size", "--version"]),
            # Options already given are not offered again; --all and --size exclude each other.
            ("orvane-cli backup --compress --c", ["--card"]),
            ("orvane-cli backup --all --s", ["--simulate"]),
            ("orvane-cli backup -s 4G --a", []),
            ("orvane-cli backup --card ", ["cfast", "sd"]),
            ("orvane-cli backup --card c", ["cfast"]),
            ("orvane-cli backup --card=", ["cfast", "sd"]),
            ("orvane-cli restore card.img /dev/x --progress ", ["auto", "json"]),
            ("orvane-cli verify --progress=j", ["json"]),
            ("orvane-cli backup --size ", []),
            ("orvane-cli --simulate ", ["cards"]),
            # IMAGE is a file name; values of options are not operands.
            ("orvane-cli backup /dev/sdb card.", ["card.img", "card.zip"]),
            ("orvane-cli restore --card cfast card.", ["card.img", "card.zip"]),
            ("orvane-cli verify -s 1G o", ["other.bin"]),
            ("orvane-cli info card.z", ["card.zip"]),
            # Several cards: a backup's DISK:IMAGE words complete the file after the ':'
            # (bash puts back only what follows the ':'), every further word is such a
            # pair, and a DISK:IMAGE never leads into the two-operand form's IMAGE.
            ("orvane-cli backup 1:card.", ["card.img", "card.zip"]),
            ("orvane-cli backup /dev/sdb:o", ["other.bin"]),
            ("orvane-cli backup --compress 1:card.img 2:o", ["other.bin"]),
            ("orvane-cli backup 1:card.img ca", []),
            # A restore's operands after the image are all disks, never files.
            ("orvane-cli restore card.img /dev/sdb ca", []),
            # No third operand, and list takes none.
            ("orvane-cli backup /dev/sdb card.img ca", []),
            ("orvane-cli list ca", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(complete(line, self.folder), expected)

    def test_disk_operand_offers_block_devices_not_files(self):
        # Other programs attach and detach loop devices meanwhile: a loop device counts as
        # expected when it was there both before and after the completion ran, and as
        # allowed when it was there at either time.
        cases = [
            ("orvane-cli backup /dev/", {}, False),
            ("orvane-cli restore card.img /dev/", {}, False),
            ("orvane-cli verify --card sd card.img /dev/", {}, False),
            ("orvane-cli --include-loop backup /dev/", {}, True),
            ("orvane-cli backup --include-loop /dev/", {}, True),
            ("orvane-cli backup /dev/", {"ORVANE_INCLUDE_LOOP": "1"}, True),
            ("orvane-cli restore card.img /dev/sdb /dev/sdc /dev/", {}, False),
            # The disk of a further DISK:IMAGE comes with its ':' for the file to follow.
            ("orvane-cli backup 1:card.img /dev/", {}, False),
        ]
        for line, environment, loop in cases:
            with self.subTest(line=line, environment=environment):
                before = block_devices(loop=True)
                got = complete(line, self.folder, environment)
                if ":" in line:
                    self.assertTrue(all(d.endswith(":") for d in got), got)
                    got = [d[:-1] for d in got]
                after = block_devices(loop=True)
                is_loop = lambda path: path.startswith("/dev/loop")
                self.assertEqual([d for d in got if not is_loop(d)],
                                 [d for d in after if not is_loop(d)])
                loops = {d for d in got if is_loop(d)}
                if loop:
                    self.assertLessEqual({d for d in before if is_loop(d)} &
                                         {d for d in after if is_loop(d)}, loops)
                    self.assertLessEqual(loops, {d for d in before + after if is_loop(d)})
                else:
                    self.assertEqual(loops, set(), "loop devices offered without --include-loop")
        # A disk operand never offers the folder's files.
        self.assertEqual(complete("orvane-cli backup c", self.folder), [])
        if not any(d.startswith("/dev/loop") for d in block_devices(loop=True)):
            self.skipTest("no loop device on this machine: the loop cases compared empty sets")

if __name__ == "__main__":
    unittest.main(verbosity=2)
