#!/usr/bin/env bash
# Builds the Windows executables and test suites (scripts/build-windows.sh) and runs the
# suites as Windows programs under Wine, in a Wine prefix made for this run and removed
# after it. Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
build=${ORVANE_WINDOWS_BUILD_DIR:-build-windows}
ORVANE_BUILD_TESTS=ON ORVANE_WINDOWS_BUILD_DIR="$build" bash scripts/build-windows.sh
built=$(date +%s)

WINEPREFIX=$(mktemp -d /tmp/orvane-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# Creates the prefix once (C:, the registry); without this the first test pays for it.
wineboot -i >/dev/null 2>&1
booted=$(date +%s)

status=0
ctest --test-dir "$build" --output-on-failure --timeout 1200 "$@" || status=$?
end=$(date +%s)
echo "test-windows: build $((built - start)) s, wineboot $((booted - built)) s," \
     "tests $((end - booted)) s, total $((end - start)) s"
exit $status
