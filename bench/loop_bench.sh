#!/usr/bin/env bash
# Raw backup and recovery through the engine on a 1 GiB loop device, against dd with 16 MiB
# blocks, buffered and direct, in the same run. Every copy ends on stable storage (dd with
# conv=fsync, the engine flushes), and every cache is dropped before each copy.
#
#   sudo bench/loop_bench.sh [build-dir]      (ORVANE_BENCH_SIZE_MIB, ORVANE_BENCH_RUNS)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
driver=$build/bench/loop_bench_driver
size_mib=${ORVANE_BENCH_SIZE_MIB:-1024}
runs=${ORVANE_BENCH_RUNS:-3}

[ "$(id -u)" -eq 0 ] || { echo "loop_bench: skipped: needs root (loop devices)"; exit 0; }
[ -x "$driver" ] || { echo "loop_bench: build $driver first (cmake --build $build --target loop_bench_driver)" >&2; exit 1; }

work=$(mktemp -d /var/tmp/orvane-bench-XXXXXX)
loop=""
cleanup() {
  [ -n "$loop" ] && losetup --detach "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

card=$work/card.img
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$card"
loop=$(losetup --find --show --direct-io=on "$card")
bytes=$(blockdev --getsize64 "$loop")
echo "loop_bench: $loop, $bytes bytes, backing file on $(df --output=source "$work" | tail -1), $runs runs each"

drop_caches() {
  sync
  blockdev --flushbufs "$loop"
  for f in "$work"/*.bin "$card"; do
    [ -e "$f" ] && dd if="$f" iflag=nocache count=0 status=none
  done
  return 0
}

# Prints the rate in MB/s of one command that copies $bytes bytes.
rate() {
  drop_caches
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v b="$bytes" -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", b / (e - s) / 1e6 }'
}

# The median of $runs runs.
median() {
  local values=()
  for _ in $(seq "$runs"); do values+=("$(rate "$@")"); done
  printf '%s\n' "${values[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

report() {  # name engine dd_buffered dd_direct
  local best
  best=$(awk -v a="$3" -v b="$4" 'BEGIN { print (a > b) ? a : b }')
  printf '%-9s engine %8s MB/s   dd %8s MB/s   dd direct %8s MB/s   engine / faster dd %.2f\n' \
    "$1" "$2" "$3" "$4" "$(awk -v e="$2" -v d="$best" 'BEGIN { print e / d }')"
}

img=$work/image.bin
b_engine=$(median "$driver" backup "$loop" "$img")
cmp "$img" "$loop" || { echo "loop_bench: the backup differs from the device" >&2; exit 1; }
b_dd=$(median dd if="$loop" of="$img" bs=16M conv=fsync status=none)
b_direct=$(median dd if="$loop" of="$img" bs=16M iflag=direct oflag=direct conv=fsync status=none)

head -c "$bytes" /dev/urandom > "$work/source.bin"
r_engine=$(median "$driver" recovery "$loop" "$work/source.bin")
cmp "$work/source.bin" "$loop" || { echo "loop_bench: the recovery differs from the image" >&2; exit 1; }
r_dd=$(median dd if="$work/source.bin" of="$loop" bs=16M conv=fsync status=none)
r_direct=$(median dd if="$work/source.bin" of="$loop" bs=16M iflag=direct oflag=direct conv=fsync status=none)

report backup "$b_engine" "$b_dd" "$b_direct"
report recovery "$r_engine" "$r_dd" "$r_direct"
