# Risk: pkexec finds no polkit action for the installed window program (its dialog then
# names a bare path, and the window loses the user's display), because the policy file is
# malformed, lacks an annotation, names another path, or is not installed.
"""Installs the polkit component into a temporary prefix and checks the policy file."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ACTION = "com.orvane.backup-recovery.run"
POLICY = ACTION.rsplit(".", 1)[0] + ".policy"
MESSAGE = "Orvane Backup & Recovery needs administrator rights to read and write whole disks"
LANG = "{http://www.w3.org/XML/1998/namespace}lang"
DTD = "/usr/share/polkit-1/policyconfig-1.dtd"


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def check(condition, text):
    if not condition:
        fail(text)


def texts(action, tag):
    return {e.get(LANG, ""): (e.text or "") for e in action.findall(tag)}


def main():
    # The program's path below the prefix: the action must name where this install put it
    # (a temporary prefix here, /usr in the .deb), whatever prefix the build was given.
    build_dir, datadir, program = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as prefix:
        exec_path = os.path.join(prefix, program)
        subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix,
                        "--component", "polkit"], check=True, stdout=subprocess.DEVNULL)
        path = os.path.join(prefix, datadir, "polkit-1", "actions", POLICY)
        check(os.path.isfile(path), "not installed at " + path)
        root = ET.parse(path).getroot()
        check(root.tag == "policyconfig", "root element is " + root.tag)
        actions = root.findall("action")
        check([a.get("id") for a in actions] == [ACTION], "actions: %r" % [a.get("id") for a in actions])
        action = actions[0]
        for tag in ("description", "message"):
            found = texts(action, tag)
            check(found.get("") == MESSAGE, "%s in English: %r" % (tag, found.get("")))
            check("Orvane Backup & Recovery" in found.get("ja", "") and "管理者権限" in found["ja"],
                  "%s in Japanese: %r" % (tag, found.get("ja")))
        defaults = {e.tag: e.text for e in action.find("defaults")}
        check(defaults == {"allow_any": "auth_admin", "allow_inactive": "auth_admin",
                           "allow_active": "auth_admin_keep"}, "defaults: %r" % defaults)
        annotations = {e.get("key"): e.text for e in action.findall("annotate")}
        check(annotations.get("org.freedesktop.policykit.exec.path") == exec_path,
              "exec.path %r, the window program installs as %r"
              % (annotations.get("org.freedesktop.policykit.exec.path"), exec_path))
        check(os.path.isabs(exec_path), "exec.path is not absolute: " + exec_path)
        check(annotations.get("org.freedesktop.policykit.exec.allow_gui") == "true",
              "allow_gui: %r" % annotations.get("org.freedesktop.policykit.exec.allow_gui"))

        # polkit's own grammar for the file, where its DTD and a validator are installed.
        xmllint = shutil.which("xmllint")
        if xmllint and os.path.isfile(DTD):
            result = subprocess.run([xmllint, "--noout", "--nonet", "--dtdvalid", DTD, path],
                                    capture_output=True, text=True)
            check(result.returncode == 0, "not valid by polkit's DTD:\n" + result.stderr)
            print("valid by " + DTD)
        else:
            print("SKIP DTD check: xmllint or %s is not installed" % DTD)
        # pkaction only reports actions that a running polkitd has loaded from the system's
        # own folder, never a file in a temporary prefix.
        print("SKIP pkaction: it asks the running polkitd about the system's installed "
              "actions, and this file is installed in a temporary prefix")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
