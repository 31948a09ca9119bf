#!/usr/bin/env bash
# Pictures the Windows build's card-kind dialog, CFast warning and main window as Wine shows
# them, under a virtual X server, into docs/screenshots/windows-*.png. Wine has no disks of
# its own to offer (and the simulated cards are not built for Windows), so the main window
# lists whatever Wine presents as its physical disks.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ORVANE_WINDOWS_BUILD_DIR:-build-windows}
ORVANE_WINDOWS_BUILD_DIR="$build" bash scripts/build-windows.sh >/dev/null
exe="$build/dist/orvane.exe"
out=docs/screenshots
mkdir -p "$out"

WINEPREFIX=$(mktemp -d /tmp/orvane-wine-shots.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=${ORVANE_SCREENSHOT_DISPLAY:-95}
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
wineboot -i >/dev/null 2>&1
# Wine draws the Windows frames and captions itself (there is no window manager).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# The X window of the visible top-level window titled $1 whose size differs from $2 (the
# previous one's), waiting for it to appear.
window_titled() {
  local id=""
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
      [ "$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')" != "${2:-}" ] && { echo "$id"; return 0; }
    done
    sleep 0.2
  done
  echo "screenshots-windows: no window \"$1\" appeared" >&2
  return 1
}
geometry() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }

# Clicks the point (x, y) in dialog units of the window $1, a template $2 x $3 units large,
# whose frame is $4 pixels wide with a caption bar $5 pixels high.
click_du() {
  local id=$1 tw=$2 th=$3 edge=$4 caption=$5 x=$6 y=$7
  eval "$(xdotool getwindowgeometry --shell "$id")"
  local px py
  px=$(( X + edge + x * (WIDTH - 2 * edge) / tw ))
  py=$(( Y + edge + caption + y * (HEIGHT - 2 * edge - caption) / th ))
  xdotool mousemove "$px" "$py" click 1
  xdotool mousemove 1020 760
}
shoot() {
  sleep 1.5
  import -window "$1" "$out/$2"
  echo "screenshots-windows: $out/$2"
}

wine "$exe" >/dev/null 2>&1 &
app=$!
caption="Orvane Backup & Recovery"
select=$(window_titled "$caption")
xdotool mousemove 1020 760
shoot "$select" windows-card-kind.png
select_size=$(geometry "$select")
# OK: 18, 88, 115 x 26 of the 282 x 129 template.
click_du "$select" 282 129 3 19 75 101
warning=""
for _ in $(seq 100); do
  warning=$(xdotool search --onlyvisible --name '^$' 2>/dev/null | while read -r id; do
    [ "$(geometry "$id")" != "1x1" ] && echo "$id"; done | tail -n 1)
  [ -n "$warning" ] && break
  sleep 0.2
done
shoot "$warning" windows-warning.png
# OK: 55, 100, 77 x 18 of the 188 x 128 template, thin border, no caption.
click_du "$warning" 188 128 1 0 93 109
main=$(window_titled "$caption" "$select_size")
shoot "$main" windows-main.png
