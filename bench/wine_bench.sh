#!/usr/bin/env bash
# The Windows build's speed under Wine: orvane-cli.exe on file-backed simulated disks of
# card-like data, each figure the median of ORVANE_BENCH_RUNS runs (default 3): a raw
# backup with and without read-back, a compressed backup, and a raw recovery onto a second
# disk with and without read-back. Every result is compared byte for byte with the card
# after every run, so a wrong copy fails the benchmark instead of timing it.
# Before each run the page cache is dropped, then Wine is loaded once: the run reads its
# data from the disk but not Wine's own libraries (see cold_data_warm_wine). A run is timed
# from the start of its Wine process until its writes are on the disk (a sync ends the
# span), so a build that leaves data in the page cache gains nothing by it.
#
#   bench/wine_bench.sh [WINDOWS-BUILD-DIR]
#     without a dir: configures and builds a MinGW Release orvane-cli in build-win-bench;
#     a dir that is given is used as it is (never rebuilt), with its orvane-cli.exe in
#     cli/, dist/ or the dir itself
#   ORVANE_WINE_BENCH_BEFORE=OTHER-BUILD-DIR bench/wine_bench.sh [WINDOWS-BUILD-DIR]
#     runs the two builds by turns in the same loop and prints a before/after table
#   ORVANE_WINE_BENCH_MIB   disk size (default 256)
#   ORVANE_BENCH_BUILD      the Linux build whose orvane-bench-driver makes the data
#                           (default build-bench, configured as Release when missing)
#
# Skipped (exit 0, with a line saying why) when Wine, or the MinGW compiler it would need to
# build, is missing. Run as root so that the page cache can be dropped before each run.
# The Wine prefix and the data live in one folder under /var/tmp, removed on every exit.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# The dirs given are taken from where the script was started.
after_dir=${1:+$(realpath -m "$1")}
before_dir=${ORVANE_WINE_BENCH_BEFORE:+$(realpath -m "$ORVANE_WINE_BENCH_BEFORE")}
linux_build=$(realpath -m "${ORVANE_BENCH_BUILD:-$repo/build-bench}")
cd "$repo"
size_mib=${ORVANE_WINE_BENCH_MIB:-256}
runs=${ORVANE_BENCH_RUNS:-3}
bytes=$((size_mib * 1024 * 1024))
start_time=$(date +%s)

if [ ! -x /usr/bin/time ]; then
  echo "wine_bench: /usr/bin/time is missing (scripts/install-deps.sh)" >&2
  exit 2
fi
if ! command -v wine >/dev/null; then
  echo "wine_bench: skipped: wine is not installed (scripts/install-deps-windows.sh)"
  exit 0
fi

# cli_of DIR: the orvane-cli.exe of a Windows build dir.
cli_of() {
  local candidate
  for candidate in "$1/cli/orvane-cli.exe" "$1/dist/orvane-cli.exe" "$1/orvane-cli.exe"; do
    if [ -f "$candidate" ]; then realpath "$candidate"; return 0; fi
  done
  echo "wine_bench: no orvane-cli.exe in $1 (looked in cli/, dist/ and the dir itself)" >&2
  return 1
}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ -n "$after_dir" ]; then
  after_cli=$(cli_of "$after_dir")
else
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "wine_bench: skipped: the MinGW-w64 compiler is not installed (scripts/install-deps-windows.sh)"
    exit 0
  fi
  echo "wine_bench: building orvane-cli.exe (MinGW, Release) in build-win-bench"
  cmake -S . -B build-win-bench -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_QT=OFF -DORVANE_WITH_ISAL=OFF \
    -DORVANE_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
  cmake --build build-win-bench --target orvane-cli >/dev/null
  after_cli=$(cli_of build-win-bench)
fi
builds=(after)
declare -A cli_for=([after]=$after_cli)
if [ -n "$before_dir" ]; then
  cli_for[before]=$(cli_of "$before_dir")
  builds=(before after)
fi

[ -f "$linux_build/CMakeCache.txt" ] ||
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_QT=OFF \
    -DORVANE_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$linux_build" --target orvane-bench-driver >/dev/null
driver=$(realpath "$linux_build/bench/orvane-bench-driver")

work=$(mktemp -d /var/tmp/orvane-wine-bench-XXXXXX)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
bench_name=wine_bench
source "$repo/bench/cold_cache.sh"
require_folder_on_disk "$bench_name" "$work"
drop_caches() { drop_page_cache; }

mkdir "$work/disks"
disks=$work/disks
printf 'disk 1 file=card.img size=%d removable=yes\ndisk 2 file=target.img size=%d removable=yes\n' \
  "$bytes" "$bytes" > "$disks/disks.conf"
"$driver" make-data "$disks/card.img" "$bytes" card-like >/dev/null
cp "$disks/card.img" "$work/image.bin"  # what the recoveries write back

# One Wine server for the whole run, started before the prefix is made: otherwise each run
# pays for starting one when the last has timed out, or not, by chance.
mkdir "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
win_disks=$(winepath -w "$disks")
win_work=$(winepath -w "$work")

# The operations, each moving the whole disk: name, arguments, and how to check the result.
operations=(backup_verify backup_raw backup_compressed recovery_verify recovery_raw)
declare -A label=(
  [backup_verify]="raw backup + verify"
  [backup_raw]="raw backup, --no-verify"
  [backup_compressed]="compressed backup + verify"
  [recovery_verify]="raw recovery + verify"
  [recovery_raw]="raw recovery, --no-verify"
  [start]="orvane-cli.exe --version"
)
# prepare OP: leaves no earlier result that a failed run could be mistaken for.
prepare() {
  rm -f "$work"/out.*
  case $1 in
    recovery_*)
      rm -f "$disks/target.img"
      fallocate -l "$bytes" "$disks/target.img" 2>/dev/null || truncate -s "$bytes" "$disks/target.img"
      ;;
  esac
}
arguments() {
  case $1 in
    backup_verify)     echo "backup 1 $win_work\\out.bin --all --yes --quiet" ;;
    backup_raw)        echo "backup 1 $win_work\\out.bin --all --no-verify --yes --quiet" ;;
    backup_compressed) echo "backup 1 $win_work\\out.zip --all --compress --yes --quiet" ;;
    recovery_verify)   echo "restore $win_work\\image.bin 2 --all --yes --quiet" ;;
    recovery_raw)      echo "restore $win_work\\image.bin 2 --all --no-verify --yes --quiet" ;;
  esac
}
check() {
  case $1 in
    start) true ;;
    backup_verify|backup_raw) cmp -s "$work/out.bin" "$disks/card.img" ;;
    backup_compressed) unzip -p "$work/out.zip" | cmp -s - "$disks/card.img" ;;
    recovery_*) cmp -s "$disks/target.img" "$disks/card.img" ;;
  esac
}

# cold_data_warm_wine BUILD: drops the page cache, then loads Wine and the program once
# (--version touches no disk), so that a run reads the disks and the image from the medium
# but finds Wine's own libraries in memory, as a Windows machine finds its system's: a cold
# Wine start costs more than a second, the same for every build, and would hide the transfer.
cold_data_warm_wine() {
  drop_caches
  wine "${cli_for[$1]}" --version >/dev/null 2>&1
}
# timed BUILD OP: one run on cold data; prints its wall seconds and the CPU seconds (user
# and system) of the program's process. OP "start" is orvane-cli.exe --version: the cost of
# starting a Wine process, for reading the other figures.
timed() {
  local build=$1 op=$2 args=(--version) t0 t1
  if [ "$op" != start ]; then
    # Word splitting of the arguments is wanted; the Windows paths hold no spaces.
    read -r -a args <<<"$(arguments "$op")"
    args=(--simulate "$win_disks" "${args[@]}")
    prepare "$op"
  fi
  cold_data_warm_wine "$build"
  t0=$(date +%s.%N)
  if ! /usr/bin/time -f "%U %S" -o "$work/cpu" wine "${cli_for[$build]}" "${args[@]}" \
      >"$work/stdout" 2>"$work/stderr"; then
    echo "wine_bench: $build build: ${label[$op]} failed:" >&2
    cat "$work/stdout" "$work/stderr" >&2
    exit 1
  fi
  sync
  t1=$(date +%s.%N)
  if ! check "$op"; then
    echo "wine_bench: $build build: ${label[$op]} gave other bytes than the card" >&2
    exit 1
  fi
  awk -v a="$t0" -v b="$t1" '{ printf "%.3f %.2f\n", b - a, $1 + $2 }' "$work/cpu"
}

# median, low, high: of the numbers on standard input.
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
low() { tr ' ' '\n' | grep . | sort -g | head -n 1; }
high() { tr ' ' '\n' | grep . | sort -g | tail -n 1; }
mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.1f", b / s / 1e6 }'; }
# rate_cell BUILD OP: "median MB/s (slowest-fastest run)".
rate_cell() {
  local runs_list=${wall_of[$1,$2]}
  printf '%s (%s-%s)' "$(mbps "$(median <<<"$runs_list")")" \
    "$(mbps "$(high <<<"$runs_list")")" "$(mbps "$(low <<<"$runs_list")")"
}

echo "wine_bench: $size_mib MiB of card-like data in $work ($(df --output=source "$work" | tail -1))," \
  "median of $runs runs, caches dropped before each (then Wine loaded), builds by turns"
# shown BUILD: how the table names a build ("before", "after"; "" when there is one).
shown() { if [ ${#builds[@]} -eq 2 ]; then echo "$1 "; fi; }
for build in "${builds[@]}"; do echo "  $(shown "$build")build: ${cli_for[$build]}"; done

declare -A wall_of cpu_of
for round in $(seq "$runs"); do
  # The order of the builds alternates by round, so neither always runs on a machine
  # just warmed (or slowed) by the other.
  order=("${builds[@]}")
  if [ $((round % 2)) -eq 0 ] && [ ${#builds[@]} -eq 2 ]; then order=(after before); fi
  for op in start "${operations[@]}"; do
    for build in "${order[@]}"; do
      read -r wall cpu <<<"$(timed "$build" "$op")"
      wall_of[$build,$op]+="$wall "
      cpu_of[$build,$op]+="$cpu "
    done
  done
  echo "  round $round of $runs done"
done

echo
echo "MB/s: median (slowest-fastest run); CPU: median seconds of the program, user + system"
if [ ${#builds[@]} -eq 2 ]; then
  printf '%-28s %20s %20s %8s %12s %12s\n' operation "before MB/s" "after MB/s" after/bef \
    "CPU s before" "CPU s after"
else
  printf '%-28s %20s %9s %7s\n' operation MB/s seconds "CPU s"
fi
for op in "${operations[@]}"; do
  if [ ${#builds[@]} -eq 2 ]; then
    b=$(median <<<"${wall_of[before,$op]}")
    a=$(median <<<"${wall_of[after,$op]}")
    printf '%-28s %20s %20s %8s %12s %12s\n' "${label[$op]}" "$(rate_cell before "$op")" \
      "$(rate_cell after "$op")" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b / a }')" \
      "$(median <<<"${cpu_of[before,$op]}")" "$(median <<<"${cpu_of[after,$op]}")"
  else
    printf '%-28s %20s %9s %7s\n' "${label[$op]}" "$(rate_cell after "$op")" \
      "$(median <<<"${wall_of[after,$op]}")" "$(median <<<"${cpu_of[after,$op]}")"
  fi
done
for build in "${builds[@]}"; do
  echo "start of a Wine process ($(shown "$build")build, --version, in every figure):" \
    "$(median <<<"${wall_of[$build,start]}") s"
done
echo "wine_bench: every result matched the card byte for byte; took $(($(date +%s) - start_time)) s"
