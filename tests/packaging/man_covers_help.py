#!/usr/bin/env python3
# Risk: the hand-written manual page falls behind the program: an option that
# `orvane-cli help COMMAND` prints is missing from the page, or documented only under
# another command.
"""Usage: man_covers_help.py ORVANE_CLI MAN_PAGE

Exit 0 when every option of every command's help is in the page (in that command's
section or under GLOBAL OPTIONS), 1 with the missing ones named, 77 (skipped) while the
program does not know `help` yet."""
import gzip
import re
import subprocess
import sys

COMMANDS = ["help", "list", "info", "backup", "restore", "verify"]
SKIPPED = 77
# An option as help texts write it: "-s", "--size", "--dry-run"; never "Ctrl-C" or "x-y".
OPTION = re.compile(r"(?<![\w-])(--[A-Za-z][\w-]*|-[A-Za-z])(?![\w-])")


def plain_roff(text):
    """The page's source as words: font changes and escapes dropped, "\\-" as "-"."""
    text = re.sub(r"\\f(\[[A-Z]*\]|[A-Z])", "", text)
    return text.replace("\\-", "-").replace("\\&", "").replace("\\c", "")


def sections(page):
    """{command or "GLOBAL OPTIONS": its text}: each ".SS" under COMMANDS is named by its
    first word, and the ".SH GLOBAL OPTIONS" section by its title."""
    found, name = {}, None
    for line in plain_roff(page).splitlines():
        heading = re.match(r'\.(SH|SS)\s+"?([^"]*)"?', line)
        if heading:
            kind, title = heading.groups()
            name = title.split()[0] if kind == "SS" and title else None
            if kind == "SH" and title.strip() == "GLOBAL OPTIONS":
                name = "GLOBAL OPTIONS"
            continue
        if name:
            found[name] = found.get(name, "") + line + "\n"
    return found


def run(program, *args):
    return subprocess.run([program, *args], capture_output=True, text=True, timeout=60)


def main(program, man_page):
    opener = gzip.open if man_page.endswith(".gz") else open
    with opener(man_page, "rt", encoding="utf-8") as f:
        page = sections(f.read())
    overall = run(program, "help")
    if overall.returncode != 0:
        why = (overall.stderr or overall.stdout).strip().splitlines()[:1]
        print(f"SKIPPED: {program} does not know `help` yet (exit {overall.returncode}: "
              f"{' '.join(why)}); the page cannot be held to its help texts.")
        return SKIPPED
    missing = []
    for command in COMMANDS:
        helped = run(program, "help", command)
        if helped.returncode != 0:
            missing.append(f"`{program} help {command}` fails (exit {helped.returncode}): "
                           f"{helped.stderr.strip()}")
            continue
        documented = set(OPTION.findall(page.get(command, "") + page.get("GLOBAL OPTIONS", "")))
        for option in sorted(set(OPTION.findall(helped.stdout))):
            if option not in documented:
                missing.append(f"{command}: {option} is in the help but not in the page's "
                               f"\"{command}\" section or GLOBAL OPTIONS")
        print(f"{command}: {len(set(OPTION.findall(helped.stdout)))} options checked")
    for line in missing:
        print("MISSING: " + line)
    return 1 if missing else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
