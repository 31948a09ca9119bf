#!/usr/bin/env bash
# Installs what the Windows cross build and its Wine test run need, on top of
# scripts/install-deps.sh: the MinGW-w64 compiler (posix threads), zlib built for MinGW,
# GoogleTest's sources, Wine, the SVG renderer and ImageMagick that turn the artwork into
# bitmaps, icons and clips, and the virtual X server (with its tools) the window runs on. Safe to run again: only missing packages are installed.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  googletest
  wine wine64
  python3 librsvg2-bin imagemagick
  xvfb x11-utils xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps-windows: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "install-deps-windows: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
