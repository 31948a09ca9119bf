#!/usr/bin/env bash
# Pictures the card-kind dialog, the CFast warning, the main window and a backup running
# (on demo cards) under a virtual X server with a window manager, into docs/screenshots/,
# and prints the texts the window showed during a backup and a recovery of the demo card.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${ORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel --target orvane_screenshot_tour

display=:${ORVANE_SCREENSHOT_DISPLAY:-93}
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# IceWM honours the hints that ask for a frame without close, minimise and maximise buttons.
icewm >/dev/null 2>&1 &
wm=$!
# A window pictured before the window manager runs has no frame (or no size at all).
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
sleep 1  # and until it has settled

mkdir -p docs/screenshots
QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$build/tests/qt/orvane_screenshot_tour" docs/screenshots
# On real loop devices as a technician meets them (a mounted card, the drive list, the
# question before a card is overwritten), in English and Japanese: needs root.
if [ "$(id -u)" = 0 ]; then
  QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$build/tests/qt/orvane_screenshot_tour" docs/screenshots --loop
else
  echo "not root: the pictures on real loop devices are left as they are"
fi
