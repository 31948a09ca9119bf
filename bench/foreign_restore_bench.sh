#!/usr/bin/env bash
# Restores of images that other tools compressed (gzip -6, xz -T2 -6, zstd -3 -T2, a ZIP
# made by zip from a file) onto a 1 GiB loop device: orvane-cli restore against the
# matching decompressor piped into dd with direct output and a final fsync, and the raw image
# against dd with direct I/O, all in the same run.
#
#   sudo bench/foreign_restore_bench.sh [build-dir]
#     ORVANE_BENCH_SIZE_MIB  device and image size (default 1024)
#     ORVANE_BENCH_RUNS      runs per figure; the best is kept (default 3)
#     ORVANE_BENCH_INPUTS    where the card image and its compressed forms are kept between
#                            runs (default build-dir/foreign-inputs): the data is made by a
#                            fixed seed and compressing it with xz -6 takes minutes, so it is
#                            compressed again only when the card image changes.
#
# Every run starts with the caches dropped and ends on stable storage: dd with conv=fsync,
# the program flushes before it reports. The first run of each side writes onto a discarded
# device, and the program's is compared with the card image afterwards, so that a restore
# that wrote nothing or wrote wrong bytes cannot pass.
set -euo pipefail
bench_name=foreign_restore_bench
source "$(dirname "$0")/loop_device_bench_common.sh"
for tool in gzip xz zstd zip unzip blkdiscard; do
  command -v "$tool" >/dev/null || { echo "$bench_name: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
inputs=${ORVANE_BENCH_INPUTS:-$build/foreign-inputs}

mkdir -p "$inputs"
require_folder_on_disk "$bench_name" "$inputs"

# The inputs, outside every timing: the card image, and its compressed forms when the card
# image or the tools have changed since they were made.
card=$inputs/card.img
"$driver" make-data "$card" "$bytes" card-like
stamp="$(sha256sum < "$card") $(gzip --version | head -1) $(xz --version | head -1) $(zstd --version) $(zip -v | sed -n 2p)"
if [ "$(cat "$inputs/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "foreign_restore_bench: compressing the $size_mib MiB card image (kept in $inputs)"
  rm -f "$inputs/stamp" "$inputs"/card.img.* "$inputs/card.zip"
  gzip -6 -c "$card" > "$inputs/card.img.gz.part"
  xz -T2 -6 -c "$card" > "$inputs/card.img.xz.part"
  zstd -q -3 -T2 -c "$card" > "$inputs/card.img.zst.part"
  (cd "$inputs" && zip -q -6 card.zip.part.zip card.img)  # deflated, sizes in the local header
  for f in card.img.gz card.img.xz card.img.zst; do mv "$inputs/$f.part" "$inputs/$f"; done
  mv "$inputs/card.zip.part.zip" "$inputs/card.zip"
  echo "$stamp" > "$inputs/stamp"
fi

backing=$work/device.img
fallocate -l "$bytes" "$backing"
attach_loop "$backing"
echo "foreign_restore_bench: $loop, $bytes bytes, backing file on" \
  "$(df --output=source "$work" | tail -1), best of $runs runs each"

# The first run of each side starts on an empty device.
discard_before() { if [ "$1" -eq 1 ]; then blkdiscard "$loop"; fi; }

# timed_run COMMAND...: one run from cold caches. Prints the seconds; the command's
# standard error is left in $work/stderr.
timed_run() {
  local start end
  drop_caches
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr" || return
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

pipe_to_device() {  # pipe_to_device DECOMPRESSOR...: the decompressed stream through dd
  bash -o pipefail -c '"${@:2}" | dd of="$1" bs=16M iflag=fullblock oflag=direct conv=fsync status=none' \
    _ "$loop" "$@"
}
orvane_restore() {  # the whole card (MODE=ALL), raw, no read-back, no questions
  "$cli" restore "$1" "$loop" --card sd --all --no-verify --yes --quiet
}

declare -A ours theirs note
failed=0
# compare FORMAT IMAGE PIPELINE...: the program's restore of IMAGE against the pipeline,
# run by turns so that other work on the machine slows both alike.
compare() {
  local format=$1 image=$2 run seconds code best_ours="" best_theirs=""
  shift 2
  note[$format]=""
  for run in $(seq "$runs"); do
    if [ -z "${note[$format]}" ]; then
      discard_before "$run"
      if seconds=$(timed_run orvane_restore "$image"); then
        best_ours=$(faster "$seconds" "$best_ours")
        if [ "$run" -eq 1 ] && ! cmp -s "$card" "$loop"; then
          note[$format]="WRONG BYTES: the restored device differs from the card image"
          failed=1
        fi
      else
        code=$?
        if [ "$code" -eq 3 ]; then
          note[$format]="not supported by this build: $(last_line)"
        else
          note[$format]="restore failed ($code): $(last_line)"
          failed=1
        fi
      fi
    fi
    discard_before "$run"
    if ! seconds=$(timed_run "$@"); then
      echo "foreign_restore_bench: '$*' failed: $(last_line)" >&2
      exit 1
    fi
    best_theirs=$(faster "$seconds" "$best_theirs")
  done
  theirs[$format]=$(rate "$best_theirs")
  if [ -n "${note[$format]}" ]; then ours[$format]=-; else ours[$format]=$(rate "$best_ours"); fi
}

compare raw "$card" dd if="$card" of="$loop" bs=16M iflag=direct oflag=direct conv=fsync status=none
compare gz "$inputs/card.img.gz" pipe_to_device zcat "$inputs/card.img.gz"
compare xz "$inputs/card.img.xz" pipe_to_device xzcat -T2 "$inputs/card.img.xz"
compare zst "$inputs/card.img.zst" pipe_to_device zstdcat "$inputs/card.img.zst"
compare zip "$inputs/card.zip" pipe_to_device unzip -p "$inputs/card.zip"

echo
echo "== restore onto a $size_mib MiB loop device (MB/s; target: orvane / pipeline >= 1.00)"
printf '%-6s %10s %10s %7s  %s\n' format orvane pipeline ratio result
declare -A pipeline_name=([raw]="dd direct" [gz]="zcat | dd" [xz]="xzcat -T2 | dd"
                          [zst]="zstdcat | dd" [zip]="unzip -p | dd")
for format in raw gz xz zst zip; do
  if [ -n "${note[$format]}" ]; then
    printf '%-6s %10s %10s %7s  %s\n' "$format" - "${theirs[$format]}" - "${note[$format]}"
    continue
  fi
  r=$(awk -v a="${ours[$format]}" -v b="${theirs[$format]}" 'BEGIN { printf "%.2f", a / b }')
  verdict=$(awk -v r="$r" 'BEGIN { print (r >= 1.00) ? "PASS" : "FAIL" }')
  printf '%-6s %10s %10s %7s  %s (against %s)\n' "$format" "${ours[$format]}" "${theirs[$format]}" \
    "$r" "$verdict" "${pipeline_name[$format]}"
done
for f in card.img card.img.gz card.img.xz card.img.zst card.zip; do
  printf '  %-13s %11s bytes\n' "$f" "$(stat -c %s "$inputs/$f")"
done
exit $failed
