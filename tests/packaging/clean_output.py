#!/usr/bin/env python3
# Risk: a validator's warnings and hints scroll past in a passing test: the program exits
# 0 on warnings (desktop-file-validate, groff -ww), so its output is what decides.
"""Usage: clean_output.py [--allow REGEX] -- COMMAND...

Runs COMMAND; fails when it exits non-zero or prints any line the optional REGEX does not
match (such as a validator's own line of success)."""
import re
import subprocess
import sys


def main(argv):
    allow = None
    if argv[:1] == ["--allow"]:
        allow, argv = re.compile(argv[1]), argv[2:]
    if argv[:1] != ["--"] or len(argv) < 2:
        print(__doc__)
        return 2
    done = subprocess.run(argv[1:], capture_output=True, text=True, timeout=120)
    output = (done.stdout + done.stderr).splitlines()
    noise = [line for line in output if line.strip() and not (allow and allow.search(line))]
    for line in output:
        print(line)
    if done.returncode != 0:
        print(f"FAIL: {argv[1]} exited with {done.returncode}")
        return 1
    if noise:
        print(f"FAIL: {argv[1]} printed {len(noise)} line(s) of warnings or hints")
        return 1
    print(f"clean: {' '.join(argv[1:])}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
