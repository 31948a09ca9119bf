#!/usr/bin/env bash
# Builds the Windows executables and test suites (scripts/build-windows.sh) and runs the
# suites as Windows programs under Wine, in a Wine prefix made for this run and removed
# after it, with a virtual X server for the window tests. Then a smoke run of the two
# programs in dist/: orvane-cli.exe answers --help and list, and on simulated cards makes a
# raw and a compressed backup and restores each onto a second card byte for byte (the
# archive checked by unzip -t), the raw one also into a folder with a Japanese name;
# orvane.exe starts and shows its first window, on the machine's disks, on the demo cards
# and on simulated cards. Exits non-zero when the build or any test fails.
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
# The test folders: under Wine the Unix root is drive Z:, which no test simulates (the tests
# simulate drives such as C: and E:, and Wine's own temporary folder lies on C:).
scratch=$(mktemp -d /tmp/orvane-wine-tests.XXXXXX)
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$scratch"
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# Creates the prefix once (C:, the registry); without this the first test pays for it.
wineboot -i >/dev/null 2>&1
# Wine draws the window frames itself: with no window manager it would otherwise wait for
# one on every window it hides.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
ORVANE_TEST_TMP=$(winepath -w "$scratch")
export ORVANE_TEST_TMP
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
smoke_cli_help() {
  wine "$dist/orvane-cli.exe" help backup | grep -q "orvane-cli backup DISK IMAGE" &&
    wine "$dist/orvane-cli.exe" --version | grep -q "^orvane-cli [0-9]"
}
smoke_cli_list() { wine "$dist/orvane-cli.exe" list | head -n 1 | grep -q "^DISK"; }
# A folder of simulated cards: disk 1 holds card-like bytes (random, zeros, text), disk 2 is
# the card written back. Prints the folder's Unix path.
make_simulated_cards() {
  local dir
  dir=$(mktemp -d "$scratch/cards.XXXXXX")
  cat >"$dir/disks.conf" <<'CONF'
current-directory C:\Work
disk 0 file=system.img size=8388608
volume C disk=0 type=fixed
disk 1 file=source.img size=50331648 removable=yes ejectable=yes model=Source_card
volume E disk=1
disk 2 file=target.img size=50331648 removable=yes ejectable=yes model=Target_card
volume F disk=2
CONF
  { head -c 16777216 /dev/urandom; head -c 16777216 /dev/zero
    yes "card text" | head -c 16777216; } >"$dir/source.img"
  echo "$dir"
}
# orvane-cli.exe --simulate: a backup of disk 1 into IMAGE (on the machine's own Z: drive)
# and its restore onto a cleared disk 2 give back the card byte for byte.
cli_round_trip() {
  local dir=$1 image=$2
  shift 2
  local win
  win=$(winepath -w "$dir")
  head -c 50331648 /dev/zero >"$dir/target.img"
  wine "$dist/orvane-cli.exe" --simulate "$win" backup 1 "$(winepath -w "$dir/$image")" --all "$@" &&
    wine "$dist/orvane-cli.exe" --simulate "$win" restore "$(winepath -w "$dir/$image")" 2 --all --yes &&
    cmp "$dir/source.img" "$dir/target.img"
}
smoke_cli_simulated_raw() {
  local dir
  dir=$(make_simulated_cards)
  cli_round_trip "$dir" raw.bin >/dev/null && cmp "$dir/source.img" "$dir/raw.bin"
}
smoke_cli_simulated_compressed() {
  local dir
  dir=$(make_simulated_cards)
  cli_round_trip "$dir" card.zip --compress >/dev/null && unzip -tqq "$dir/card.zip"
}
# The image in a folder with a Japanese name, given on the command line: the name must reach
# the program (in UTF-16, from the UTF-8 of the Unix side) and the image be made under it.
smoke_cli_simulated_japanese_folder() {
  local dir LC_ALL=C.UTF-8
  export LC_ALL
  dir=$(make_simulated_cards)
  mkdir "$dir/カード画像"
  cli_round_trip "$dir" "カード画像/raw.bin" >/dev/null && cmp "$dir/source.img" "$dir/カード画像/raw.bin"
}
# One image onto two cards at once: a child orvane-cli.exe per card, started by its own path
# and read through pipes.
smoke_cli_simulated_several_cards() {
  local dir win
  dir=$(make_simulated_cards)
  win=$(winepath -w "$dir")
  printf 'disk 3 file=third.img size=50331648 removable=yes\n' >>"$dir/disks.conf"
  head -c 50331648 /dev/zero >"$dir/target.img"
  head -c 50331648 /dev/zero >"$dir/third.img"
  wine "$dist/orvane-cli.exe" --simulate "$win" restore "$(winepath -w "$dir/source.img")" 2 3 \
      --all --yes >/dev/null &&
    cmp "$dir/source.img" "$dir/target.img" && cmp "$dir/source.img" "$dir/third.img"
}
# The program opens its first window, the card-kind dialog, under its caption.
smoke_window() {
  wine "$dist/orvane.exe" "$@" >/dev/null 2>&1 &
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
smoke smoke_cli_simulated_raw
smoke smoke_cli_simulated_compressed
smoke smoke_cli_simulated_japanese_folder
smoke smoke_cli_simulated_several_cards
smoke smoke_window
smoke_window_demo() {
  smoke_window --demo &&
    [ -n "$(find "$WINEPREFIX/drive_c/users" -path '*/orvane/demo-cards/disks.conf' 2>/dev/null)" ]
}
smoke smoke_window_demo
smoke_window_simulated() { smoke_window --simulate "$(winepath -w "$(make_simulated_cards)")"; }
smoke smoke_window_simulated

end=$(date +%s)
echo "test-windows: build $((built - start)) s, wineboot $((booted - built)) s," \
     "tests $((end - booted)) s, total $((end - start)) s"
exit $status
