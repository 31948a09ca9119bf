#!/usr/bin/env bash
# Builds the Debian package from a build folder (default: build, as scripts/test.sh leaves
# it), shows what it holds, installs it with dpkg, runs the installed programs, checks that
# the manual pages, the completion, the metainfo, the desktop entry and the polkit action are
# in place, removes it and checks that its files are gone. Needs root. Leaves the machine as
# it found it, also when a step fails: the package is purged and the work folder deleted.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-${ORVANE_BUILD_DIR:-build}}
package=orvane

fail() {
  echo "test-package: FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

[[ $(id -u) == 0 ]] || fail "needs root: dpkg installs the package into /usr"
[[ -f $build/CPackConfig.cmake ]] || fail "$build is not a configured build folder (run scripts/test.sh first)"
# Someone else's orvane would be replaced, and then removed: never touch it.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
  fail "the package $package is installed already; this test would remove it"
fi
for program in /usr/bin/orvane /usr/bin/orvane-cli; do
  [[ ! -e $program ]] || fail "$program exists outside the package; this test would overwrite it"
done

work=$(mktemp -d)
installed=no
cleanup() {
  local status=$?
  if [[ $installed == yes ]]; then
    echo "== cleanup: purging $package"
    dpkg --purge "$package" >/dev/null || echo "test-package: could not purge $package" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

step "cpack -G DEB from $build"
cmake --build "$build" --parallel 2
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
echo "$deb"

step "the package"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
version=$(dpkg-deb --field "$deb" Version)
[[ $(dpkg-deb --field "$deb" Package) == "$package" ]] || fail "the package is not named $package"
[[ -n $(dpkg-deb --field "$deb" Depends) ]] || fail "no Depends: dpkg-shlibdeps found nothing"

expected_files=(
  /usr/bin/orvane
  /usr/bin/orvane-cli
  /usr/share/man/man1/orvane.1.gz
  /usr/share/man/man1/orvane-cli.1.gz
  /usr/share/bash-completion/completions/orvane-cli
  /usr/share/metainfo/com.orvane.backup_recovery.metainfo.xml
  /usr/share/applications/orvane.desktop
  /usr/share/icons/hicolor/scalable/apps/orvane.svg
  /usr/share/polkit-1/actions/com.orvane.backup-recovery.policy
  /usr/share/doc/orvane/changelog.gz
)
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for file in "${expected_files[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "$file is not in the package"
done

# Lintian's view, shown and not judged: the package has no copyright file until the
# project's licence is written down.
if command -v lintian >/dev/null; then
  step "lintian (shown, not judged)"
  lintian --display-info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true
fi

step "dpkg -i"
installed=yes
dpkg -i "$deb"
[[ $(dpkg-query -W -f='${Status}' "$package") == "install ok installed" ]] ||
  fail "$package is not installed after dpkg -i"

# A machine whose dpkg leaves out manual pages (path-exclude, as slim images do) has
# them in the package (checked above) but not on disk.
man_excluded=no
if grep -rqs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
  man_excluded=yes
  echo "NOTE: dpkg leaves out /usr/share/man on this machine; the pages were checked in the package"
fi
for file in "${expected_files[@]}"; do
  [[ $man_excluded == yes && $file == /usr/share/man/* ]] && continue
  [[ -f $file ]] || fail "$file is not installed"
  echo "installed: $file"
done

step "the installed programs"
usage=$(/usr/bin/orvane-cli --help) || fail "orvane-cli --help failed"
# --version and `help` are checked once the program's help names them.
if grep -q -- '--version' <<<"$usage"; then
  shown=$(/usr/bin/orvane-cli --version) || fail "orvane-cli --version failed"
  echo "$shown"
  [[ $shown == "orvane-cli $version" ]] || fail "--version says '$shown', the package is $version"
else
  echo "NOTE: this orvane-cli does not name --version in its help yet; not run"
fi
if grep -qE '(^|[[:space:]])help([[:space:]]|$)' <<<"$usage"; then
  /usr/bin/orvane-cli help >"$work/help.txt" || fail "orvane-cli help failed"
  head -n 5 "$work/help.txt"
else
  echo "NOTE: this orvane-cli does not know the command help yet; its --help:"
  head -n 5 <<<"$usage"
fi
policy_path=$(grep -o 'policykit.exec.path">[^<]*' /usr/share/polkit-1/actions/com.orvane.backup-recovery.policy |
  cut -d'>' -f2)
[[ $policy_path == /usr/bin/orvane ]] || fail "the polkit action names '$policy_path', not /usr/bin/orvane"
echo "polkit action names $policy_path"

if [[ $man_excluded == no ]]; then
  for page in orvane orvane-cli; do
    [[ $(man -w "$page") == /usr/share/man/man1/$page.1.gz ]] || fail "man does not find $page(1)"
    MANWIDTH=80 man "$page" 2>"$work/man.err" | head -n 4
    [[ ! -s $work/man.err ]] || { cat "$work/man.err"; fail "man $page warns"; }
  done
fi
# The completion, as an interactive bash would load it by the command's name.
completed=$(bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  __load_completion orvane-cli || exit 1
  COMP_WORDS=(orvane-cli ba); COMP_CWORD=1; COMP_LINE="orvane-cli ba"; COMP_POINT=${#COMP_LINE}
  _orvane_cli orvane-cli ba orvane-cli
  echo "${COMPREPLY[*]}"') || fail "bash-completion does not load the installed completion"
[[ $completed == backup ]] || fail "the installed completion offers '$completed' for 'orvane-cli ba'"
echo "bash completion of 'orvane-cli ba': $completed"
appstreamcli validate --no-net "/usr/share/metainfo/com.orvane.backup_recovery.metainfo.xml"

step "dpkg -r"
dpkg -r "$package"
installed=no
# Nothing of it stays in dpkg's records either (config-files, had it any).
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q config-files; then
  dpkg --purge "$package"
fi
for file in "${expected_files[@]}"; do
  [[ ! -e $file ]] || fail "$file is left after dpkg -r"
done
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
  fail "$package is still installed"
fi
echo "test-package: PASS ($package $version installed, checked and removed)"
