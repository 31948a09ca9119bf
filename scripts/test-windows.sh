#!/usr/bin/env bash
# Builds the Windows executables and test suites (scripts/build-windows.sh) and runs the
# suites as Windows programs under Wine, in a Wine prefix made for this run and removed
# after it, with a virtual X server for the window tests. Then a smoke run of the two
# programs in dist/: orvane-cli.exe answers --help and list, and orvane.exe starts and shows
# its first window. Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
build=${ORVANE_WINDOWS_BUILD_DIR:-build-windows}
ORVANE_BUILD_TESTS=ON ORVANE_WINDOWS_BUILD_DIR="$build" bash scripts/build-windows.sh
built=$(date +%s)
dist="$build/dist"

WINEPREFIX=$(mktemp -d /tmp/orvane-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine makes its windows on an X server: a private virtual one, on the first free display.
display=${ORVANE_WINE_DISPLAY:-97}
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# Creates the prefix once (C:, the registry); without this the first test pays for it.
wineboot -i >/dev/null 2>&1
# Wine draws the window frames itself: with no window manager it would otherwise wait for
# one on every window it hides.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
booted=$(date +%s)

status=0
ctest --test-dir "$build" --output-on-failure --timeout 1200 "$@" || status=$?

smoke() {
  echo "test-windows: smoke: $*"
  if ! "$@"; then
    echo "test-windows: smoke run failed: $*" >&2
    status=1
  fi
}
smoke_cli_help() { wine "$dist/orvane-cli.exe" --help | grep -q "orvane-cli backup DISK IMAGE"; }
smoke_cli_list() { wine "$dist/orvane-cli.exe" list | head -n 1 | grep -q "^DISK"; }
smoke_cli_refuses_simulation() {
  local code=0
  wine "$dist/orvane-cli.exe" --simulate C:\\ list >/dev/null 2>&1 || code=$?
  [ "$code" -eq 2 ]
}
# The program opens its first window, the card-kind dialog, under its caption.
smoke_window() {
  wine "$dist/orvane.exe" >/dev/null 2>&1 &
  app=$!
  local found=1
  for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Orvane Backup & Recovery"'; then found=0; break; fi
    sleep 0.2
  done
  kill "$app" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  app=""
  return $found
}
smoke smoke_cli_help
smoke smoke_cli_list
smoke smoke_cli_refuses_simulation
smoke smoke_window

end=$(date +%s)
echo "test-windows: build $((built - start)) s, wineboot $((booted - built)) s," \
     "tests $((end - booted)) s, total $((end - start)) s"
exit $status
