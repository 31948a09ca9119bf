#!/usr/bin/env bash
# Sets up this machine, builds the program and starts it.
# With root rights and a removable disk present it works on the real cards; otherwise it
# starts on simulated demo cards (kept in ~/.local/share/orvane/demo-cards). Any arguments
# are passed on (for example MODE=ALL, or --demo to force the demo cards).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${ORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel --target orvane

has_removable_disk() {
  local removable
  for removable in /sys/block/*/removable; do
    [ -r "$removable" ] && [ "$(cat "$removable")" = 1 ] && return 0
  done
  return 1
}

args=("$@")
if [ "$(id -u)" -ne 0 ] || ! has_removable_disk; then
  case " ${args[*]-} " in
    *" --demo "*|*" --simulate "*) ;;
    *) echo "run: no removable card or no root rights here: starting on simulated demo cards"
       args=(--demo "${args[@]}") ;;
  esac
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting a virtual one (Xvfb :99). Set DISPLAY to use yours."
  Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
  trap 'kill $! 2>/dev/null' EXIT
  export DISPLAY=:99
  sleep 1
fi
"$build/app/orvane" "${args[@]}"
