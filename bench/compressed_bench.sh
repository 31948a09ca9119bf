#!/usr/bin/env bash
# Compressed backup and recovery of a 1 GiB file-backed disk, card-like and all-random,
# against the raw backup of the same disk, `gzip -1` and `zip -1` (backup) and `unzip -p`
# (restore), all in one run. Prints throughput, size ratio and peak memory, and checks the
# targets: compressed backup >= 0.8x raw and >= 5x zip -1 at a size within 1 % of zip -1's;
# compressed recovery >= 1.5x unzip -p.
#   bash bench/compressed_bench.sh [build-dir]
# ORVANE_BENCH_DIR chooses the scratch folder (default /tmp/orvane-compressed-bench; it
# needs about 6 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
bench_name=compressed_bench
source bench/cold_cache.sh
build=${1:-build}
work=${ORVANE_BENCH_DIR:-/tmp/orvane-compressed-bench}
size=$((1024 * 1024 * 1024))

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target orvane-bench-driver >/dev/null
driver=$(realpath "$build/bench/orvane-bench-driver")

rm -rf "$work"
mkdir -p "$work"
cd "$work"
printf 'disk 1 file=card.img size=%d\ndisk 2 file=target.img size=%d\n' "$size" "$size" > disks.conf

drop_caches() { drop_page_cache; }

# run NAME COMMAND...: runs once from a cold cache; records seconds and peak RSS (KiB).
declare -A seconds rss
run() {
  local name=$1; shift
  drop_caches
  /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null
  read -r seconds[$name] rss[$name] < time.txt
}

mbps() { awk -v b="$size" -v s="$1" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
check() {  # check LABEL VALUE MIN
  if awk -v v="$2" -v m="$3" 'BEGIN { exit !(v >= m) }'; then
    printf '  %-58s %6s (target >= %s) ok\n' "$1" "$2" "$3"
  else
    printf '  %-58s %6s (target >= %s) MISSED\n' "$1" "$2" "$3"
  fi
}

for data in card-like random; do
  "$driver" make-data card.img "$size" "$data"
  cp card.img target.img

  run raw         "$driver" backup "$work" 1 raw.bin raw
  run compressed  "$driver" backup "$work" 1 image.zip compressed
  run compressed_zlib "$driver" backup "$work" 1 image-zlib.zip compressed --codec zlib
  run verified    "$driver" backup "$work" 1 image-verified.zip compressed --verify
  run gzip        sh -c 'gzip -1 -c card.img > card.gz'
  rm -f card-zip.zip
  run zip         zip -q -1 card-zip.zip card.img
  run recovery    "$driver" recovery "$work" 2 image.zip compressed
  run recovery_verified "$driver" recovery "$work" 2 image.zip compressed --verify
  run unzip       sh -c 'unzip -p card-zip.zip > restored.bin'
  cmp -s restored.bin card.img || { echo "unzip -p restored other bytes"; exit 1; }
  cmp -s target.img card.img || { echo "the compressed recovery restored other bytes"; exit 1; }

  ours=$(stat -c %s image.zip); theirs=$(stat -c %s card-zip.zip); gz=$(stat -c %s card.gz)
  echo
  echo "== $data data, 1 GiB disk =="
  printf '  %-34s %8s %8s %10s %10s\n' operation seconds MB/s "size/disk" "peak KiB"
  row() { printf '  %-34s %8s %8s %10s %10s\n' "$1" "${seconds[$2]}" "$(mbps "${seconds[$2]}")" "$3" "${rss[$2]}"; }
  row "raw backup"                       raw        1.00
  row "compressed backup (ISA-L)"        compressed "$(ratio "$ours" "$size")"
  row "compressed backup (zlib)"         compressed_zlib "$(ratio "$(stat -c %s image-zlib.zip)" "$size")"
  row "compressed backup, verify (ISA-L)" verified  "$(ratio "$ours" "$size")"
  row "gzip -1"                          gzip       "$(ratio "$gz" "$size")"
  row "zip -1"                           zip        "$(ratio "$theirs" "$size")"
  row "compressed recovery (ISA-L)"      recovery   -
  row "compressed recovery, verify"      recovery_verified -
  row "unzip -p > file"                  unzip      -
  if [ "$data" = card-like ]; then
    echo "  targets:"
    check "compressed backup vs raw backup (x)" "$(ratio "${seconds[raw]}" "${seconds[compressed]}")" 0.8
    check "compressed backup vs zip -1 (x)" "$(ratio "${seconds[zip]}" "${seconds[compressed]}")" 5
    check "size: 1.01 x zip -1 minus ours (>= 0 within 1 %)" \
      "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.4f", 1.01 - o / t }')" 0
    check "compressed recovery vs unzip -p (x)" "$(ratio "${seconds[unzip]}" "${seconds[recovery]}")" 1.5
  fi
  rm -f raw.bin image*.zip card.gz card-zip.zip restored.bin
done
rm -rf "$work"
