#!/usr/bin/env python3
# Risk: a folder includes a layer above it (ui/ naming app/, the image format reaching into
# storage/), so the layers grow a cycle while every build still links.
#
# Reads the table of docs/architecture.md (between the "layers" markers) and checks every
# #include "folder/..." of the product folders against it. Exits 1 and names each include
# that the table does not allow.
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".h.in")


def read_rules(doc_path):
    text = open(doc_path, encoding="utf-8").read()
    block = re.search(r"<!-- layers: begin -->(.*?)<!-- layers: end -->", text, re.S)
    if not block:
        sys.exit(f"{doc_path}: no layers table between the markers")
    rules = {}
    for line in block.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[0].startswith("`"):
            continue
        folder = cells[0].strip("`").rstrip("/")
        rules[folder] = re.findall(r"`([^`]+)`", cells[1])
    return rules


def allowed(include, folder, rule):
    if include.split("/", 1)[0] == folder:
        return True
    for entry in rule:
        if entry.endswith("/") and include.startswith(entry):
            return True
        if include == entry:
            return True
    return False


def violations(root, rules):
    found = []
    top_folders = set(rules)
    for folder, rule in sorted(rules.items()):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(base, name)
                for number, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not m or m.group(1).split("/", 1)[0] not in top_folders | {"tests"}:
                        continue
                    if not allowed(m.group(1), folder, rule):
                        found.append(f"{os.path.relpath(path, root)}:{number}: "
                                     f"{folder}/ may not include \"{m.group(1)}\"")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    rules = read_rules(os.path.join(root, "docs", "architecture.md"))
    missing = [f for f in rules if not os.path.isdir(os.path.join(root, f))]
    if missing:
        print("layers table names folders that do not exist: " + ", ".join(missing))
        return 1
    found = violations(root, rules)
    for v in found:
        print(v)
    print(f"{len(rules)} layers checked, {len(found)} include(s) against the table")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
