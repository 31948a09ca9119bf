#!/usr/bin/env bash
# What the SHA-256 that every backup records costs: orvane-cli's raw backup of a 1 GiB loop
# device of card-like data with the hash, against the same backup without it, by turns in
# the same run; target: the hash costs under 10 % of the backup's throughput. Also the
# hash's own throughput on this machine (openssl speed, one thread).
#
#   sudo bench/sha_cost_bench.sh [build-dir]     (ORVANE_BENCH_SIZE_MIB, ORVANE_BENCH_RUNS)
#     ORVANE_BENCH_BASELINE_CLI  an orvane-cli that does not hash (built from a commit before
#                                the hash): the backup without the hash is measured with it.
#     ORVANE_BENCH_DATA          card-like (default) or random: random data has no zero blocks,
#                                so the image's holes do not hide what the hash costs.
#
# The program has no switch that turns the hash off, so the backup without it is measured
# only with ORVANE_BENCH_BASELINE_CLI; a baseline from before the hash may differ in more
# than the hash (say so with the figures). Without one, only the hash's own throughput is
# set against the backup's.
set -euo pipefail
bench_name=sha_cost_bench
source "$(dirname "$0")/loop_device_bench_common.sh"
baseline=${ORVANE_BENCH_BASELINE_CLI:-}

data_kind=${ORVANE_BENCH_DATA:-card-like}
"$driver" make-data "$work/device.img" "$bytes" "$data_kind"
attach_loop "$work/device.img"
image=$work/image.bin
echo "sha_cost_bench: raw backup of $loop ($bytes bytes of $data_kind data) into" \
  "$(df --output=source "$work" | tail -1), best of $runs runs each"

# timed_backup CLI: one whole-card raw backup without read-back from cold
# caches into a new image file; prints the seconds.
timed_backup() {
  local program=$1 start end
  rm -f "$image" "$image".*
  drop_caches
  start=$(date +%s.%N)
  if ! "$program" backup "$loop" "$image" --card sd --all --no-verify --yes --quiet \
      >/dev/null 2>"$work/stderr"; then
    echo "sha_cost_bench: the backup failed: $(last_line)" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

# The image must be the device's bytes, and the SHA-256 written beside it (where the build
# writes one) the image's.
check_backup() {
  cmp -s "$image" "$loop" || { echo "sha_cost_bench: the backup differs from the device" >&2; exit 1; }
  if [ -f "$image.sha256" ]; then
    local recorded actual
    recorded=$(awk '{ print tolower($1); exit }' "$image.sha256")
    actual=$(sha256sum < "$image" | awk '{ print $1 }')
    if [ "$recorded" != "$actual" ]; then
      echo "sha_cost_bench: the recorded SHA-256 $recorded is not the image's $actual" >&2
      exit 1
    fi
    echo "  recorded SHA-256 matches sha256sum of the image"
  fi
}

# The backup without the hash is the baseline program's.
without=()
without_label=""
if [ -n "$baseline" ]; then
  [ -x "$baseline" ] || { echo "sha_cost_bench: $baseline is not a program" >&2; exit 1; }
  without=("$baseline")
  without_label="$baseline (a build without the hash)"
fi

with_best="" without_best=""
for run in $(seq "$runs"); do
  seconds=$(timed_backup "$cli")
  with_best=$(faster "$seconds" "$with_best")
  if [ "$run" -eq 1 ]; then check_backup; fi
  if [ ${#without[@]} -gt 0 ]; then
    seconds=$(timed_backup "${without[@]}")
    without_best=$(faster "$seconds" "$without_best")
  fi
done
rm -f "$image" "$image".*

# The hash alone: one thread hashing 16 MiB blocks in memory.
sha_rate=$(openssl speed -seconds 3 -evp sha256 -bytes 16777216 2>/dev/null |
  awk '/^sha256|^SHA256/ { v = $NF; sub(/k$/, "", v); printf "%.1f", v * 1000 / 1e6 }')

with_rate=$(rate "$with_best")
echo
echo "== SHA-256 cost, raw backup of a $size_mib MiB loop device (MB/s; target: cost < 10 %)"
printf '  %-44s %10s\n' "backup with the hash" "$with_rate"
if [ -n "$without_best" ]; then
  without_rate=$(rate "$without_best")
  cost=$(awk -v w="$with_rate" -v o="$without_rate" 'BEGIN { printf "%.1f", (1 - w / o) * 100 }')
  printf '  %-44s %10s   (%s)\n' "backup without the hash" "$without_rate" "$without_label"
  printf '  %-44s %9s %%  %s\n' "cost of the hash (1 - with / without)" "$cost" \
    "$(awk -v c="$cost" 'BEGIN { print (c < 10) ? "PASS" : "FAIL" }')"
else
  echo "  backup without the hash: not measured (set ORVANE_BENCH_BASELINE_CLI)"
fi
if [ -n "$sha_rate" ]; then
  printf '  %-44s %10s\n' "SHA-256 alone, one thread (openssl speed)" "$sha_rate"
  printf '  %-44s %9s %%  (the share of one core the hash needs at the backup'"'"'s rate)\n' \
    "backup rate / hash rate" "$(awk -v w="$with_rate" -v h="$sha_rate" 'BEGIN { printf "%.1f", w / h * 100 }')"
fi
