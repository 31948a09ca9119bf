#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and the screenshots
# need. Safe to run again: only missing packages are installed. fonts-ipafont-gothic is the
# Japanese font the windows draw their Japanese texts in (a few MB, where fonts-noto-cjk is
# about 90 MB installed). CLI11 and nlohmann-json are header-only: the Windows cross build
# takes their headers from here too. groff-base, man-db and bash-completion check the
# manual pages and the completion; desktop-file-utils, appstream and dpkg-dev the desktop
# entry, the metainfo and the Debian package. dbus-daemon and python3-dbus stand in for the system
# bus and logind in the test of the hold on sleep. python3-matplotlib draws
# the benchmark's throughput plot.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  zlib1g-dev libisal-dev liblzma-dev libzstd-dev libbz2-dev libssl-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-apps x11-utils imagemagick icewm
  fonts-ipafont-gothic
  unzip zip p7zip-full libarchive-tools python3
  gzip xz-utils zstd bzip2
  util-linux fdisk dosfstools e2fsprogs kmod time
  python3-fusepy
  libcli11-dev nlohmann-json3-dev libblkid-dev libsystemd-dev
  desktop-file-utils appstream dpkg-dev groff-base man-db bash-completion
  dbus-daemon python3-dbus
  python3-matplotlib
)

source "$(dirname "$0")/lib/apt-packages.sh"
install_missing_packages install-deps "${packages[@]}"
