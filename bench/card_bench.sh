#!/usr/bin/env bash
# Every speed ratio of orvane-cli on a loop device in one table, one line per operation:
# ours MB/s, the baseline's MB/s, the ratio and its target.
#   - raw backup and recovery, with and without read-back, against dd with 16 MiB blocks and
#     direct I/O on the same device and image file;
#   - compressed backup and recovery of card-like data against our own raw ones;
#   - the card-reader rig: each operation on the device held to 90 MB/s read and 40 MB/s write
#     by the block throttle (bench/io_throttle.sh), against the throttle's rate (a recovery
#     with read-back against the write rate too: it reads chunk k back while it writes k+1,
#     and the rig holds each direction to its own rate); dd through the same rig is
#     printed as the rig's own reach. Every figure is a whole process, so on the rig's
#     smaller device the fixed cost of a run weighs more: 0.25 s is 8 % of a 256 MiB read;
#     ORVANE_BENCH_THROTTLE_MIB=1024 for the figure a real card would give;
#   - the fixed cost of a run (list; a dry run: plan and open) and peak memory.
# Every figure is the median of ORVANE_BENCH_RUNS runs (default 3), caches dropped before
# each, ours and dd run by turns so that other work on the machine slows both alike.
#
#   sudo bench/card_bench.sh [build-dir]
#     ORVANE_BENCH_SIZE_MIB      device size (default 1024)
#     ORVANE_BENCH_THROTTLE_MIB  device size in the card-reader rig (default 256)
set -euo pipefail
bench_name=card_bench
source "$(dirname "$0")/loop_device_bench_common.sh"
source "$repo/bench/io_throttle.sh"
trap 'io_throttle_cleanup; cleanup' EXIT
throttle_mib=${ORVANE_BENCH_THROTTLE_MIB:-256}
read_bps=90000000
write_bps=40000000

card=$work/card.img
image=$work/image.bin
zipped=$work/image.zip
"$driver" make-data "$card" "$bytes" card-like
device=$work/device.img
cp "$card" "$device"
attach_loop "$device"
echo "$bench_name: $loop, $bytes bytes of card-like data, backing file on" \
  "$(df --output=source "$work" | tail -1), median of $runs runs"

# timed COUNT [on_card_reader] PROGRAM...: one run from cold caches; prints "MB/s peak-KiB".
# The program's standard error is left in $work/stderr.
timed() {
  local count=$1 start end
  shift
  drop_caches
  start=$(date +%s.%N)
  local wrapper=()
  if [ "$1" = on_card_reader ]; then wrapper=(on_card_reader); shift; fi
  if ! "${wrapper[@]}" /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/stderr"; then
    echo "$bench_name: failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  awk -v b="$count" -v s="$start" -v e="$end" -v m="$(tail -1 "$work/rss")" \
    'BEGIN { printf "%.1f %d\n", b / (e - s) / 1e6, m }'
}

declare -A rate rss
# measure COUNT NAME COMMAND... [-- NAME COMMAND...]...: runs each named command $runs times
# by turns; keeps the median rate and the highest peak memory of each.
measure() {
  local count=$1
  shift
  local names=() cmds=() current=()
  while [ $# -gt 0 ]; do
    names+=("$1")
    shift
    current=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do current+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    cmds+=("$(printf '%q ' "${current[@]}")")
  done
  local -A runs_of=()
  local i r out
  for r in $(seq "$runs"); do
    for i in "${!names[@]}"; do
      out=$(eval "timed $count ${cmds[$i]}")
      runs_of[$i]+="${out%% *} "
      local m=${out##* }
      [ "${rss[${names[$i]}]:-0}" -ge "$m" ] || rss[${names[$i]}]=$m
    done
  done
  for i in "${!names[@]}"; do
    rate[${names[$i]}]=$(printf '%s\n' ${runs_of[$i]} | sort -n |
      awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  done
}

on_card_reader() { io_throttled "$loop" "$read_bps" "$write_bps" "$@"; }

echo "== raw and compressed, $size_mib MiB"
measure "$bytes" \
  "backup" "$cli" backup "$loop" "$image" --card sd --all --yes --quiet --no-verify -- \
  "backup + verify" "$cli" backup "$loop" "$image" --card sd --all --yes --quiet -- \
  "dd backup" dd if="$loop" of="$image" bs=16M iflag=direct oflag=direct conv=fsync,notrunc status=none -- \
  "compressed backup" "$cli" backup "$loop" "$zipped" --card sd --all --yes --quiet --compress --no-verify
head -c "$bytes" /dev/urandom > "$work/source.bin"
measure "$bytes" \
  "recovery" "$cli" restore "$work/source.bin" "$loop" --card sd --all --yes --quiet --no-verify -- \
  "recovery + verify" "$cli" restore "$work/source.bin" "$loop" --card sd --all --yes --quiet -- \
  "dd recovery" dd if="$work/source.bin" of="$loop" bs=16M iflag=direct oflag=direct conv=fsync,notrunc status=none -- \
  "compressed recovery" "$cli" restore "$zipped" "$loop" --card sd --all --yes --quiet --no-verify

# Each of ours once more onto an emptied target, outside the timings, so that a copy that
# wrote nothing or wrong bytes cannot pass unseen among the runs by turns.
check() {  # check WHAT EXPECTED RESULT PROGRAM...
  local what=$1 expected=$2 result=$3
  shift 3
  if [ "$result" = "$loop" ]; then blkdiscard -z "$loop"; else rm -f "$result"; fi
  "$@" >/dev/null 2>"$work/stderr" && cmp -s "$expected" "$result" ||
    { echo "$bench_name: the $what differs" >&2; cat "$work/stderr" >&2; exit 1; }
}
check "compressed recovery" "$card" "$loop" "$cli" restore "$zipped" "$loop" --card sd --all --yes --quiet --no-verify
check "backup" "$card" "$image" "$cli" backup "$loop" "$image" --card sd --all --yes --quiet --no-verify
check "recovery" "$work/source.bin" "$loop" "$cli" restore "$work/source.bin" "$loop" --card sd --all --yes --quiet --no-verify

echo "== card reader: $throttle_mib MiB held to $((read_bps / 1000000)) MB/s read," \
  "$((write_bps / 1000000)) MB/s write ($(io_throttle_kind))"
small=$((throttle_mib * 1024 * 1024))
head -c "$small" "$card" > "$work/small.img"
losetup --detach "$loop"
attach_loop "$work/small.img"
rm -f "$zipped"
measure "$small" \
  "reader: backup" on_card_reader "$cli" backup "$loop" "$image" --card sd --all --yes --quiet --no-verify -- \
  "reader: backup + verify" on_card_reader "$cli" backup "$loop" "$image" --card sd --all --yes --quiet -- \
  "reader: compressed backup" on_card_reader "$cli" backup "$loop" "$zipped" --card sd --all --yes --quiet --no-verify --compress -- \
  "reader: dd backup" on_card_reader dd if="$loop" of="$image" bs=16M iflag=direct oflag=direct conv=fsync status=none
measure "$small" \
  "reader: recovery" on_card_reader "$cli" restore "$image" "$loop" --card sd --all --yes --quiet --no-verify -- \
  "reader: recovery + verify" on_card_reader "$cli" restore "$image" "$loop" --card sd --all --yes --quiet -- \
  "reader: compressed recovery" on_card_reader "$cli" restore "$zipped" "$loop" --card sd --all --yes --quiet --no-verify -- \
  "reader: dd recovery" on_card_reader dd if="$image" of="$loop" bs=16M iflag=direct oflag=direct conv=fsync,notrunc status=none
losetup --detach "$loop"
attach_loop "$device"

# Fixed cost: a whole run that copies nothing (list; a dry run plans and opens the card).
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "$bench_name: failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", (e - s) * 1000 }'
}
median_ms() {
  local values=()
  for _ in $(seq "$runs"); do values+=("$(seconds "$@")"); done
  printf '%s\n' "${values[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
list_ms=$(median_ms "$cli" --include-loop list)
dry_ms=$(median_ms "$cli" backup "$loop" "$image" --card sd --all --yes --quiet --dry-run)
# A whole run that copies 1 MiB: plan, open, start, copy, flush, end.
mib_backup_ms=$(median_ms "$cli" backup "$loop" "$image" --card sd --size 1M --yes --quiet)
mib_restore_ms=$(median_ms "$cli" restore "$image" "$loop" --card sd --size 1M --yes --quiet)

# A backup reads its image file back, off the rig. A recovery reads the card back while it
# writes the next chunk, and the rig holds reads and writes each to its own rate, so its
# best is the write rate too.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mbps() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
row() {  # operation ours baseline-name baseline target
  local r
  r=$(ratio "$2" "$4")
  if [ "$5" = - ]; then
    printf '%-28s %9s %-22s %9s %6s %9s\n' "$1" "$2" "$3" "$4" "$r" "(none)"
  else
    printf '%-28s %9s %-22s %9s %6s %9s %s\n' "$1" "$2" "$3" "$4" "$r" ">= $5" \
      "$(awk -v r="$r" -v t="$5" 'BEGIN { print (r >= t ? "ok" : "below") }')"
  fi
}
echo
echo "== card_bench: MB/s, median of $runs; $size_mib MiB (reader rig: $throttle_mib MiB)"
printf '%-28s %9s %-22s %9s %6s %9s\n' operation ours baseline "" ratio target
row "raw backup"                 "${rate[backup]}"              "dd direct"          "${rate[dd backup]}"          1.3
row "raw backup + verify"        "${rate[backup + verify]}"     "dd direct"          "${rate[dd backup]}"          0.8
row "raw recovery"               "${rate[recovery]}"            "dd direct"          "${rate[dd recovery]}"        1.3
row "raw recovery + verify"      "${rate[recovery + verify]}"   "dd direct"          "${rate[dd recovery]}"        0.8
row "compressed backup"          "${rate[compressed backup]}"   "our raw backup"     "${rate[backup]}"             1.5
row "compressed recovery"        "${rate[compressed recovery]}" "our raw recovery"   "${rate[recovery]}"           1.0
row "reader: backup"             "${rate[reader: backup]}"             "read throttle"  "$(mbps $read_bps)"  0.97
row "reader: backup + verify"    "${rate[reader: backup + verify]}"    "read throttle"  "$(mbps $read_bps)"  0.97
row "reader: compressed backup"  "${rate[reader: compressed backup]}"  "read throttle"  "$(mbps $read_bps)"  0.97
row "reader: recovery"           "${rate[reader: recovery]}"           "write throttle" "$(mbps $write_bps)" 0.97
row "reader: recovery + verify"  "${rate[reader: recovery + verify]}"  "write throttle" "$(mbps $write_bps)" 0.97
row "reader: compressed recovery" "${rate[reader: compressed recovery]}" "write throttle" "$(mbps $write_bps)" 0.97
row "reader: dd backup (rig)"    "${rate[reader: dd backup]}"          "read throttle"  "$(mbps $read_bps)"  0.97
row "reader: dd recovery (rig)"  "${rate[reader: dd recovery]}"        "write throttle" "$(mbps $write_bps)" 0.97
# below LIMIT VALUE...: "ok" when every value is under the limit.
below() {
  local limit=$1 v
  shift
  for v in "$@"; do [ "$v" -lt "$limit" ] || { echo "above $limit"; return; }; done
  echo ok
}
echo "fixed cost of a run on the $size_mib MiB card (target < 50 ms): list $list_ms ms;" \
  "dry-run backup (plan) $dry_ms ms; backup of 1 MiB with verify $mib_backup_ms ms;" \
  "restore of 1 MiB with verify $mib_restore_ms ms:" \
  "$(below 50 "$list_ms" "$dry_ms" "$mib_backup_ms" "$mib_restore_ms")"
echo "peak memory (target < 131072 KiB): backup ${rss[backup]} KiB, backup + verify ${rss[backup + verify]} KiB," \
  "recovery + verify ${rss[recovery + verify]} KiB, compressed backup ${rss[compressed backup]} KiB," \
  "compressed recovery ${rss[compressed recovery]} KiB (dd ${rss[dd backup]} KiB):" \
  "$(below 131072 "${rss[backup]}" "${rss[backup + verify]}" "${rss[recovery + verify]}" \
     "${rss[compressed backup]}" "${rss[compressed recovery]}")"
