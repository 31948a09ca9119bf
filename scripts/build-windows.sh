#!/usr/bin/env bash
# Cross-builds the Windows executables with MinGW-w64 and gathers them in one folder
# ($ORVANE_WINDOWS_BUILD_DIR/dist, default build-windows/dist) that runs on a Windows machine
# with nothing else installed: every executable is linked statically (C and C++ runtimes,
# threads, zlib). ISA-L does not build for Windows; the codec uses zlib there.
#
#   scripts/build-windows.sh            the program and the command-line tool
#   ORVANE_BUILD_TESTS=ON scripts/build-windows.sh   also the test executables
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps-windows.sh
build=${ORVANE_WINDOWS_BUILD_DIR:-build-windows}
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_BUILD_QT=OFF \
  -DORVANE_WITH_ISAL=OFF \
  -DORVANE_BUILD_TESTS="${ORVANE_BUILD_TESTS:-OFF}" >/dev/null
cmake --build "$build" --parallel

dist="$build/dist"
rm -rf "$dist"
mkdir -p "$dist"
missing=()
for exe in orvane.exe orvane-cli.exe; do
  path=$(find "$build" -path "$build/dist" -prune -o -name "$exe" -type f -print | head -n 1)
  if [ -n "$path" ]; then
    cp "$path" "$dist/"
  else
    missing+=("$exe")
  fi
done
if [ "${#missing[@]}" -ne 0 ]; then
  echo "build-windows: not built: ${missing[*]}" >&2
  exit 1
fi
# A program that needs a DLL the system does not have would not start on a bare machine.
for exe in "$dist"/*.exe; do
  [ -e "$exe" ] || continue
  extra=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
          grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|winmm|version|msvcrt|ws2_32|uxtheme|imm32|setupapi|bcrypt|api-ms-win-.*)\.dll$' || true)
  if [ -n "$extra" ]; then
    echo "build-windows: $exe needs DLLs a bare Windows lacks: $extra" >&2
    exit 1
  fi
done
echo "build-windows: executables in $dist:"
ls -l "$dist"
