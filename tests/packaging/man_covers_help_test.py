# Risk: the check that holds the manual page to the help texts passes when an option is
# missing from the page (or skips when the program's help is broken), so it would guard
# nothing once the program's help grows.
import os
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "man_covers_help.py")

PAGE = r""".TH T 1
.SH GLOBAL OPTIONS
.TP
.BR \-h ", " \-\-help
.SH COMMANDS
.SS "help [COMMAND]"
Help.
.SS "list [\-\-json]"
.B \-\-json
.SS "info DISK|IMAGE"
.B \-\-json
.SS "backup DISK IMAGE"
.BR \-c ", " \-\-compress
.BI \-\-size " SIZE"
.SS "restore IMAGE DISK"
.B \-\-internal\-ok
.SS "verify IMAGE DISK"
.B \-\-card
"""


def stub(folder, helps, unknown_help=False, failing=None):
    """A stand-in orvane-cli that prints helps[COMMAND] for `help COMMAND`."""
    path = os.path.join(folder, "orvane-cli")
    lines = ["#!/bin/sh"]
    if unknown_help:
        lines.append("echo \"orvane-cli: unknown command 'help'\" >&2; exit 2")
    lines.append('[ "$1" = help ] || exit 2')
    lines.append('[ -z "$2" ] && { echo "Usage: orvane-cli COMMAND"; exit 0; }')
    if failing:
        lines.append(f'[ "$2" = {failing} ] && {{ echo "broken" >&2; exit 1; }}')
    for command, text in helps.items():
        lines.append(f"[ \"$2\" = {command} ] && {{ cat <<'TEXT'\n{text}\nTEXT\nexit 0; }}")
    lines.append("exit 0")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
    return path


class ManCoversHelpTest(unittest.TestCase):
    def run_check(self, **kwargs):
        with tempfile.TemporaryDirectory() as folder:
            page = os.path.join(folder, "page.1")
            with open(page, "w") as f:
                f.write(PAGE)
            program = stub(folder, **kwargs)
            done = subprocess.run([sys.executable, CHECK, program, page],
                                  capture_output=True, text=True, timeout=60)
            return done.returncode, done.stdout

    def test_verdicts(self):
        documented = {"backup": "Options:\n  -c,--compress  ZIP\n  --size SIZE\n  -h,--help",
                      "restore": "  --internal-ok   Ctrl-C stops; x-y is no option",
                      "verify": "  --card sd|cfast"}
        cases = [
            # (what, stub arguments, exit code, text the output must hold)
            ("every option documented", dict(helps=documented), 0, "backup: 5 options checked"),
            ("an option missing from the page",
             dict(helps={**documented, "backup": "  --compress\n  --sparse"}), 1, "--sparse"),
            ("an option documented under another command only",
             dict(helps={**documented, "verify": "  --card\n  --compress"}), 1,
             "verify: --compress"),
            ("a short option missing", dict(helps={**documented, "info": "  -j,--json"}), 1,
             "info: -j"),
            ("help COMMAND fails while help works",
             dict(helps=documented, failing="restore"), 1, "help restore` fails"),
            ("the program does not know help yet",
             dict(helps=documented, unknown_help=True), 77, "unknown command 'help'"),
        ]
        for what, arguments, code, text in cases:
            with self.subTest(what):
                got_code, output = self.run_check(**arguments)
                self.assertEqual(got_code, code, output)
                self.assertIn(text, output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
