#!/usr/bin/env bash
# Installs what the Windows cross build and its Wine test run need, on top of
# scripts/install-deps.sh: the MinGW-w64 compiler (posix threads), zlib built for MinGW,
# GoogleTest's sources, Wine, the SVG renderer and ImageMagick that turn the artwork into
# bitmaps, icons and clips, and the virtual X server (with its tools) the window runs on. Safe to run again: only missing packages are installed.
# Wine draws the Japanese texts in the Japanese font of scripts/install-deps.sh, which it finds
# through fontconfig. The command line's argument parser and JSON writer are header-only
# libraries: the cross build includes the same headers as the Linux build.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  googletest
  wine wine64
  python3 librsvg2-bin imagemagick
  xvfb x11-utils xdotool
  libcli11-dev nlohmann-json3-dev
)

source "$(dirname "$0")/lib/apt-packages.sh"
install_missing_packages install-deps-windows "${packages[@]}"
