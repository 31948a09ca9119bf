#!/usr/bin/env bash
# Throughput over time of one backup and one recovery by orvane-cli against dd (16 MiB
# blocks, direct I/O) on a loop device, drawn to a PNG. The device's own counters
# (/sys/block/loopN/stat) are sampled every 0.25 s for every copy, which measures both sides
# alike and finer than any progress line; the program's --progress json lines are recorded
# with the time they arrived and drawn too, so that its own report can be checked against the
# device.
#
#   sudo bench/throughput_plot.sh [build-dir] [out.png]   (default docs/bench-throughput.png)
#     ORVANE_BENCH_SIZE_MIB   device size (default 1024)
# Each pair runs twice: on the free device, and on the card-reader rig (bench/io_throttle.sh:
# 90 MB/s read, 40 MB/s write), where a copy that stalls shows as dips below the throttle.
set -euo pipefail
bench_name=throughput_plot
source "$(dirname "$0")/loop_device_bench_common.sh"
source "$repo/bench/io_throttle.sh"
trap 'io_throttle_cleanup; cleanup' EXIT
out=${2:-$repo/docs/bench-throughput.png}
# The Debian package is the system python's: another python3 first on PATH (pyenv, a venv)
# does not see it.
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import matplotlib' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] ||
  { echo "$bench_name: python3-matplotlib is missing (scripts/install-deps.sh)" >&2; exit 1; }

card=$work/card.img
"$driver" make-data "$card" "$bytes" card-like
cp "$card" "$work/device.img"
attach_loop "$work/device.img"
stat_file=/sys/block/$(basename "$loop")/stat
# Kept after the run, so that the plot can be drawn again:
#   python3 bench/plot_throughput.py build/throughput-samples out.png TITLE
samples=$build/throughput-samples
rm -rf "$samples"
mkdir -p "$samples"

title="loop device, $size_mib MiB card-like data, caches dropped; card reader: 90 MB/s read,"
title="$title 40 MB/s write ($(io_throttle_kind))"

# record NAME PROGRAM...: runs the program from cold caches while a sampler writes
# "seconds read-sectors written-sectors" lines of the device's counters to NAME.stat, and
# the program's progress lines, each after the seconds it arrived at, to NAME.progress.
record() {
  local name=$1
  shift
  drop_caches
  local start
  start=$(date +%s.%N)
  (
    while :; do
      read -r _ _ rd _ _ _ wr _ < "$stat_file"
      echo "$(date +%s.%N) $rd $wr"
      sleep 0.25
    done
  ) > "$samples/$name.stat" &
  local sampler=$!
  local status=0
  "${wrapper[@]}" "$@" 2>&1 | while IFS= read -r line; do
    case $line in *'"type":"progress"'*) echo "$(date +%s.%N) $line" ;; esac
  done > "$samples/$name.progress" || status=$?
  kill "$sampler"
  wait "$sampler" 2>/dev/null || true
  echo "$start" > "$samples/$name.start"
  [ "$status" -eq 0 ] || { echo "$bench_name: $name failed" >&2; exit 1; }
}

image=$work/image.bin
head -c "$bytes" /dev/urandom > "$work/source.bin"
for rig in free reader; do
  wrapper=()
  [ $rig = reader ] && wrapper=(io_throttled "$loop" 90000000 40000000)
  record "$rig orvane backup" "$cli" backup "$loop" "$image" --card sd --all --yes --no-verify --progress json
  cmp -s "$image" "$card" || { echo "$bench_name: the backup differs from the card" >&2; exit 1; }
  record "$rig dd backup" dd if="$loop" of="$image" bs=16M iflag=direct oflag=direct conv=fsync status=none
  record "$rig orvane recovery" "$cli" restore "$work/source.bin" "$loop" --card sd --all --yes --no-verify --progress json
  cmp -s "$work/source.bin" "$loop" || { echo "$bench_name: the recovery differs from the image" >&2; exit 1; }
  record "$rig dd recovery" dd if="$card" of="$loop" bs=16M iflag=direct oflag=direct conv=fsync,notrunc status=none
done

mkdir -p "$(dirname "$out")"
"$python" "$repo/bench/plot_throughput.py" "$samples" "$out" "$title"
echo "$bench_name: $out"
