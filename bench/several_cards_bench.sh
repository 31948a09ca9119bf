#!/usr/bin/env bash
# One image onto four cards at once against the same image onto one card alone, each card a
# loop device held to 90 MB/s read and 40 MB/s write by the block throttle
# (bench/io_throttle.sh), as four USB card readers are. The readers do not share their
# rate, so four cards at once should take about the time of one: the target is at most
# 1.15 x the one card's time.
#   - one card:   orvane-cli --include-loop restore IMAGE CARD1 --all --yes
#   - four cards: orvane-cli --include-loop restore IMAGE CARD1 CARD2 CARD3 CARD4 --all --yes
#                 (one command, which runs one job per card; skipped with a note by a build
#                 that takes one card only);
#   - four processes by hand: four one-card commands started together and waited for;
#   - dd with 16 MiB blocks and direct I/O, one and four at once: the rig's own reach; and
#     four restores + verify at once without the throttle: the machine's reach. Together they
#     tell whether a shortfall is the machine's (four backing files on one disk) or ours.
# With read-back (the default) and with --no-verify. Every figure is the median of
# ORVANE_BENCH_RUNS runs (default 3), the kinds run by turns, every card filled with zeros
# and the caches dropped before each run; after each run every card written is compared
# byte for byte with the image, outside the timing. Peak memory is the peak resident memory
# (VmHWM) of each orvane-cli process, sampled every 0.1 s: the one command's jobs are
# summed, its own figure printed beside.
#
#   sudo bench/several_cards_bench.sh [build-dir]
#     ORVANE_BENCH_SEVERAL_MIB  image and card size (default 256)
set -euo pipefail
bench_name=several_cards_bench
source "$(dirname "$0")/loop_device_bench_common.sh"
source "$repo/bench/io_throttle.sh"
card_count=4
several_mib=${ORVANE_BENCH_SEVERAL_MIB:-256}
bytes=$((several_mib * 1024 * 1024))
read_bps=90000000
write_bps=40000000

cards=()
detach_cards() {
  local card
  for card in "${cards[@]}"; do losetup --detach "$card" 2>/dev/null || true; done
  cards=()
}
trap 'io_throttle_cleanup; detach_cards; cleanup' EXIT

image=$work/image.img
"$driver" make-data "$image" "$bytes" card-like
for i in $(seq "$card_count"); do
  truncate -s "$bytes" "$work/card$i.img"
  cards+=("$(losetup --find --show --direct-io=on "$work/card$i.img")")
done
all_cards="${cards[*]}"
echo "$bench_name: $several_mib MiB of card-like data onto ${cards[*]}, backing files on" \
  "$(df --output=source "$work" | tail -1), median of $runs runs"

# Loop devices are the whole machine's: a card that another program detached and attached
# again to a file of its own would turn a run into nonsense, so each run checks its cards.
cards_still_ours() {
  local i backing
  for i in "${!cards[@]}"; do
    backing=$(losetup --noheadings --output BACK-FILE "${cards[$i]}" 2>/dev/null || true)
    [ "$backing" = "$work/card$((i + 1)).img" ] || {
      echo "$bench_name: ${cards[$i]} is no longer ours (now: ${backing:-detached});" \
        "another program took it during the run" >&2
      exit 1
    }
  done
}
drop_caches() { drop_page_cache "${cards[@]}"; }
# Zeros over the whole card through its device, so that a copy that wrote nothing cannot
# pass the comparison, and so that every run writes onto allocated blocks of the backing file.
blank() {
  local card
  for card; do
    dd if=/dev/zero of="$card" bs=1M count="$several_mib" oflag=direct status=none
  done
}
same_as_image() {  # same_as_image WHAT CARD...
  local what=$1 card
  shift
  for card; do
    cmp -s -n "$bytes" "$image" "$card" ||
      { echo "$bench_name: $what: $card differs from the image" >&2; exit 1; }
  done
}

# each_card_at_once CARDS PROGRAM...: runs PROGRAM once for each of CARDS (separated by
# spaces), all at once, with {} in its arguments replaced by the card (as xargs -I {} does);
# fails when any run failed.
each_card_at_once() {
  local devices=$1 card arg pids=() status=0
  shift
  for card in $devices; do
    local command=()
    for arg; do command+=("${arg//\{\}/$card}"); done
    "${command[@]}" &
    pids+=($!)
  done
  for card in "${pids[@]}"; do wait "$card" || status=1; done
  return $status
}
# The same as a command, for the throttle to start (its sh passes no bash functions on).
at_once=(bash -c "$(declare -f each_card_at_once); each_card_at_once \"\$@\"" each_card_at_once)

# watch_memory OUT: until ended (SIGTERM), every 0.1 s, the peak resident memory of each
# orvane-cli process under this script; writes "pid parent-is-orvane-cli VmHWM-KiB" lines to
# OUT when ended. Reads only /proc files, so that it starts no process of its own per sample.
watch_memory() {
  local out=$1
  local -A peak=() nested=()
  report() {
    local pid
    for pid in "${!peak[@]}"; do echo "$pid ${nested[$pid]} ${peak[$pid]}"; done > "$out"
    exit 0
  }
  trap report TERM
  local queue pid kids kid key value name hwm file
  while :; do
    queue=("$$")
    while [ ${#queue[@]} -gt 0 ]; do
      pid=${queue[0]}
      queue=("${queue[@]:1}")
      name="" hwm=""
      while read -r key value _; do
        case $key in Name:) name=$value ;; VmHWM:) hwm=$value ;; esac
      done 2>/dev/null < "/proc/$pid/status" || true
      if [ "$name" = orvane-cli ] && [ -n "$hwm" ]; then
        peak[$pid]=$hwm
        nested[$pid]=${nested[$pid]:-0}
      fi
      for file in /proc/"$pid"/task/*/children; do
        kids=()
        read -r -a kids 2>/dev/null < "$file" || true
        for kid in "${kids[@]}"; do
          queue+=("$kid")
          [ "$name" != orvane-cli ] || nested[$kid]=1
        done
      done 2>/dev/null
    done
    sleep 0.1
  done
}

declare -A seconds_of=() memory_of=()
# The card readers: every card held to the rates (emptied for a run on the machine's own
# reach).
rig=(io_throttled "$all_cards" "$read_bps" "$write_bps")
# timed NAME CARDS PROGRAM...: one run of PROGRAM with CARDS (those it writes) blanked, the
# caches dropped and every card on the rig; then compares CARDS with the image. Adds the
# run's seconds to NAME's and keeps NAME's highest peak memory: "sum own" KiB, the sum over
# the program's jobs (or over its processes, when it has no jobs of its own) and its own.
timed() {
  local name=$1 written=$2 watcher status=0
  shift 2
  cards_still_ours
  # shellcheck disable=SC2086  # the cards are separated by spaces
  blank $written
  drop_caches
  watch_memory "$work/memory" &
  watcher=$!
  # Timed inside the rig, so that making and removing its cgroup (a quarter of a second)
  # is not counted: a fixed cost counted alike in both would pull every ratio towards 1.
  "${rig[@]}" /usr/bin/time -f %e -o "$work/elapsed" "$@" >/dev/null 2>"$work/stderr" ||
    status=$?
  kill -TERM "$watcher"
  wait "$watcher" || true
  cards_still_ours
  if [ $status -ne 0 ]; then
    echo "$bench_name: $name failed ($status): $*" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  # shellcheck disable=SC2086
  same_as_image "$name" $written
  seconds_of[$name]+="$(tail -1 "$work/elapsed") "
  local memory
  memory=$(awk '{ n++; all += $3; if ($2) { jobs += $3 } else { own = $3 } }
    END { if (jobs) print jobs, own; else if (n) print all, 0; else print "-", "-" }' "$work/memory")
  local previous=${memory_of[$name]:-0}
  [ "${memory%% *}" = - ] || [ "${previous%% *}" -ge "${memory%% *}" ] || memory_of[$name]=$memory
}
# shellcheck disable=SC2086  # the seconds are separated by spaces
median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The one command for several cards: a build that takes one card only refuses a second
# operand as a usage error.
one_command=0
if "$cli" --include-loop restore "$image" "${cards[0]}" "${cards[1]}" --all --yes --quiet \
    --dry-run >/dev/null 2>&1; then
  one_command=1
else
  echo "$bench_name: this orvane-cli takes one card per command: four processes by hand only"
fi

first=${cards[0]}
restore=("$cli" --include-loop restore "$image")
options=(--all --yes --quiet)
for _ in $(seq "$runs"); do
  for verify in "" --no-verify; do
    flags=("${options[@]}" ${verify:+"$verify"})
    timed "one${verify:+ $verify}" "$first" "${restore[@]}" "$first" "${flags[@]}"
    if [ $one_command -eq 1 ]; then
      timed "four${verify:+ $verify}" "$all_cards" "${restore[@]}" "${cards[@]}" "${flags[@]}"
    fi
    timed "by hand${verify:+ $verify}" "$all_cards" "${at_once[@]}" \
      "$all_cards" "${restore[@]}" {} "${flags[@]}"
  done
  timed "dd one" "$first" dd if="$image" of="$first" bs=16M iflag=direct oflag=direct \
    conv=fsync,notrunc status=none
  timed "dd four" "$all_cards" "${at_once[@]}" \
    "$all_cards" dd if="$image" of={} bs=16M iflag=direct oflag=direct conv=fsync,notrunc status=none
  # The machine's own reach for the same traffic: the four readers need 4 x 40 MB/s written,
  # read back and read from the image, all from the one disk that holds the backing files.
  saved_rig=("${rig[@]}")
  rig=()
  timed "free" "$all_cards" "${at_once[@]}" "$all_cards" "${restore[@]}" {} "${options[@]}"
  rig=("${saved_rig[@]}")
done

row() {  # row OPERATION ONE-CARD-NAME FOUR-CARDS-NAME
  local one four
  one=$(median "${seconds_of[$2]}")
  if [ -z "${seconds_of[$3]:-}" ]; then
    printf '%-40s %10s %12s %6s %10s\n' "$1" "$one" "-" "-" "(not run: one card per command)"
    return
  fi
  four=$(median "${seconds_of[$3]}")
  awk -v op="$1" -v a="$one" -v b="$four" 'BEGIN {
    r = b / a
    printf "%-40s %10.2f %12.2f %6.2f %10s %s\n", op, a, b, r, "<= 1.15", (r <= 1.15 ? "ok" : "below")
  }'
}
memory() {  # memory NAME: "sum KiB" of NAME's highest run
  local m=${memory_of[$1]:-}
  echo "${m%% *}"
}
echo
echo "== $bench_name: seconds, median of $runs; one $several_mib MiB image onto $card_count" \
  "cards, each held to $((read_bps / 1000000)) MB/s read, $((write_bps / 1000000)) MB/s write ($(io_throttle_kind))"
printf '%-40s %10s %12s %6s %10s\n' operation "one card" "four cards" ratio target
row "restore + verify"                              one         four
row "restore + verify, four processes by hand"      one         "by hand"
row "restore"                                       "one --no-verify" "four --no-verify"
row "restore, four processes by hand"               "one --no-verify" "by hand --no-verify"
row "dd, 16 MiB direct (the rig's own reach)"       "dd one"    "dd four"
every_run=""
for name in one four "by hand" "one --no-verify" "four --no-verify" "by hand --no-verify" \
    "dd one" "dd four" free; do
  [ -z "${seconds_of[$name]:-}" ] || every_run+="${every_run:+; }$name: ${seconds_of[$name]% }"
done
echo "every run (s): $every_run"
awk -v s="$(median "${seconds_of[free]}")" -v b="$bytes" -v n="$card_count" \
    -v w="$write_bps" 'BEGIN {
  printf "the machine without the throttle: four restores + verify at once in %.2f s," \
    " %.0f MB/s written in sum (the four readers take %.0f MB/s)\n", s, n * b / s / 1e6, n * w / 1e6
}'
if [ $one_command -eq 1 ]; then
  four_memory=${memory_of[four]} four_own=${four_memory##* }
  echo "peak memory of four cards + verify: $(memory four) KiB in sum over the four jobs" \
    "(the command itself $four_own KiB); one card alone $(memory one) KiB;" \
    "four processes by hand $(memory "by hand") KiB in sum"
else
  echo "peak memory: one card + verify $(memory one) KiB; four processes by hand" \
    "$(memory "by hand") KiB in sum"
fi
