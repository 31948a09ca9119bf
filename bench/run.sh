#!/usr/bin/env bash
# One command for the benchmarks: builds orvane-cli (Release), then measures whole-process
# raw backup and recovery of a file-backed simulated disk against dd bs=16M on the same
# files (buffered and with direct I/O), with and without verification, and peak memory at
# two disk sizes. Then runs bench/card_bench.sh (root: every speed ratio on a loop device in
# one table, with the card-reader rig), bench/several_cards_bench.sh (root: one image onto
# four cards of the rig at once against one card alone), bench/throughput_plot.sh (root:
# MB/s over time to docs/bench-throughput.png), bench/compressed_bench.sh,
# bench/loop_bench.sh (root), bench/foreign_restore_bench.sh (root: restores of .gz, .xz,
# .zst and ZIP images against their decompressors piped into dd), bench/sha_cost_bench.sh
# (root: what the SHA-256 of a backup costs) and bench/wine_bench.sh (the Windows build
# under Wine; skipped when Wine or the MinGW compiler is missing) if present.
#
#   bench/run.sh                  1 GiB disk, data under build-bench/data
#   ORVANE_BENCH_SIZE_MIB=4096 ORVANE_BENCH_DIR=/mnt/scratch bench/run.sh
#
# Run as root so that the page cache can be dropped between runs; without root the figures
# include whatever the cache holds (a warning says so).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BENCH_BUILD:-$repo/build-bench}
data=${ORVANE_BENCH_DIR:-$build/data}
size_mib=${ORVANE_BENCH_SIZE_MIB:-1024}
repeat=${ORVANE_BENCH_REPEAT:-3}  # each figure is the best of this many runs
small_mib=$((size_mib / 4))

[ -x /usr/bin/time ] || "$repo/scripts/install-deps.sh"

echo "== building orvane-cli (Release) in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_QT=OFF \
  -DORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target orvane-cli >/dev/null
cli=$build/cli/orvane-cli
export ORVANE_CLI=$cli ORVANE_BENCH_BUILD=$build ORVANE_BENCH_DIR=$data

mkdir -p "$data"
bench_name=bench
source "$repo/bench/cold_cache.sh"
require_folder_on_disk "$bench_name (set ORVANE_BENCH_DIR to a folder on a disk)" "$data"
drop_caches() { drop_page_cache; }

bytes=$((size_mib * 1024 * 1024))
small_bytes=$((small_mib * 1024 * 1024))
sim=$data/sim
mkdir -p "$sim"
cat > "$sim/disks.conf" <<CONF
disk 1 file=source.img size=$bytes removable=yes
disk 2 file=target.img size=$bytes removable=yes
disk 3 file=small.img size=$small_bytes removable=yes
CONF
# Incompressible card data, made once per size.
if [ "$(stat -c %s "$sim/source.img" 2>/dev/null || echo 0)" -ne $bytes ] ||
   [ ! -f "$sim/source.ready" ]; then
  echo "== writing $size_mib MiB of card data"
  head -c $bytes /dev/urandom > "$sim/source.img"
  head -c $small_bytes /dev/urandom > "$sim/small.img"
  touch "$sim/source.ready"
fi
: > "$sim/target.img"
truncate -s $bytes "$sim/target.img"

results=$data/results.txt
: > "$results"

# measure NAME BYTES COMMAND...: drops the caches, runs the command under /usr/bin/time and
# records seconds, MB/s and peak resident memory; the best of $repeat runs, since other
# work on the machine only ever makes a run slower.
measure() {
  local name=$1 count=$2
  shift 2
  local log=$data/time.log secs="" rss=0
  for _ in $(seq "$repeat"); do
    drop_caches
    if ! /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$data/stderr.log"; then
      echo "bench: '$name' failed:" >&2
      cat "$data/stderr.log" >&2
      exit 1
    fi
    local wall run_secs run_rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
    run_rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    run_secs=$(echo "$wall" | awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
    if [ -z "$secs" ] || awk -v a="$run_secs" -v b="$secs" 'BEGIN { exit !(a < b) }'; then
      secs=$run_secs
    fi
    [ "$run_rss" -gt "$rss" ] && rss=$run_rss
  done
  local rate
  rate=$(awk -v b="$count" -v s="$secs" 'BEGIN { printf "%.1f", (s > 0 ? b / s / 1e6 : 0) }')
  printf '%s\t%s\t%s\t%s\n' "$name" "$secs" "$rate" "$rss" >> "$results"
  printf '  %-40s %8.2f s %9s MB/s %9s KiB\n' "$name" "$secs" "$rate" "$rss"
}

image=$data/image.bin
echo "== raw backup, $size_mib MiB"
measure "dd backup buffered"            $bytes dd if="$sim/source.img" of="$image" bs=16M conv=fsync
measure "dd backup direct"              $bytes dd if="$sim/source.img" of="$image" bs=16M iflag=direct oflag=direct conv=fsync
measure "orvane backup"                 $bytes "$cli" --simulate "$sim" backup 1 "$image" --all --no-verify --yes --quiet
measure "orvane backup + verify"        $bytes "$cli" --simulate "$sim" backup 1 "$image" --all --yes --quiet
cmp -s "$image" "$sim/source.img" || { echo "bench: the backup differs from the card" >&2; exit 1; }

echo "== raw recovery, $size_mib MiB"
measure "dd recovery buffered"          $bytes dd if="$image" of="$sim/target.img" bs=16M conv=notrunc,fsync
measure "dd recovery direct"            $bytes dd if="$image" of="$sim/target.img" bs=16M iflag=direct oflag=direct conv=notrunc,fsync
measure "orvane recovery"               $bytes "$cli" --simulate "$sim" restore "$image" 2 --all --no-verify --yes --quiet
measure "orvane recovery + verify"      $bytes "$cli" --simulate "$sim" restore "$image" 2 --all --yes --quiet
cmp -s "$sim/target.img" "$sim/source.img" || { echo "bench: the recovery differs from the image" >&2; exit 1; }

echo "== peak memory by disk size"
measure "orvane backup, $small_mib MiB disk"  $small_bytes "$cli" --simulate "$sim" backup 3 "$data/small.bin" --all --yes --quiet
rm -f "$image" "$data/small.bin"

field() { awk -F'\t' -v n="$1" -v f="$2" '$1 == n { print $f }' "$results"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
faster() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t ? "ok" : "BELOW TARGET") }'; }

echo
echo "== summary (MB/s; target: without verify >= 0.90 x the faster dd, with verify >= 0.50 x)"
printf '%-10s %10s %10s %10s %16s %16s\n' "" "dd buf" "dd direct" "orvane" "orvane+verify" "ratio / ratio+v"
for kind in backup recovery; do
  ddb=$(field "dd $kind buffered" 3); ddd=$(field "dd $kind direct" 3)
  o=$(field "orvane $kind" 3); ov=$(field "orvane $kind + verify" 3)
  best=$(faster "$ddb" "$ddd")
  r=$(ratio "$o" "$best"); rv=$(ratio "$ov" "$best")
  printf '%-10s %10s %10s %10s %16s %7s / %-7s %s / %s\n' "$kind" "$ddb" "$ddd" "$o" "$ov" "$r" "$rv" \
    "$(verdict "$r" 0.9)" "$(verdict "$rv" 0.5)"
done
big=$(field "orvane backup + verify" 4); small=$(field "orvane backup, $small_mib MiB disk" 4)
echo "peak memory: $big KiB at $size_mib MiB, $small KiB at $small_mib MiB" \
  "($(awk -v a="$big" -v b="$small" 'BEGIN { d = a - b; if (d < 0) d = -d; print (d < 8192 ? "independent of disk size" : "GROWS WITH DISK SIZE") }'))"

# The scripts on real block devices take this Release build; compressed_bench.sh makes its own.
cmake --build "$build" --target loop_bench_driver orvane-bench-driver >/dev/null
for extra in card_bench.sh several_cards_bench.sh throughput_plot.sh compressed_bench.sh loop_bench.sh foreign_restore_bench.sh sha_cost_bench.sh wine_bench.sh; do
  if [ -x "$repo/bench/$extra" ]; then
    echo
    echo "== bench/$extra"
    if [ "$extra" = compressed_bench.sh ]; then
      "$repo/bench/$extra"
    elif [ "$extra" = card_bench.sh ] || [ "$extra" = several_cards_bench.sh ]; then
      "$repo/bench/$extra" "$build" | tee "$data/${extra%.sh}.txt"
    elif [ "$extra" = wine_bench.sh ]; then
      "$repo/bench/$extra"  # builds its own Windows orvane-cli; takes the driver from $build
    else
      "$repo/bench/$extra" "$build"
    fi
  fi
done

# The tables of every speed target come last again, so that they are the run's final word.
if [ -s "$data/card_bench.txt" ]; then
  echo
  sed -n '/^== card_bench: MB\/s/,$p' "$data/card_bench.txt"
fi
if [ -s "$data/several_cards_bench.txt" ]; then
  echo
  sed -n '/^== several_cards_bench: seconds/,$p' "$data/several_cards_bench.txt"
fi
