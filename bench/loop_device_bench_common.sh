# Shared by the benchmarks that write onto a loop device; sourced with the script's own
# arguments after it sets bench_name. Skips the benchmark (exit 0) without root, builds
# orvane-cli and the bench driver in the build dir ($1, else ORVANE_BENCH_BUILD, else
# build), and makes a scratch folder on a disk that is removed, with the loop device
# detached, on every exit.
# Sets repo, build, cli, driver, size_mib, runs, bytes, work; attach_loop FILE sets loop.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
if [ "$(id -u)" -ne 0 ]; then
  echo "$bench_name: skipped: needs root (loop devices, dropping the page cache)"
  exit 0
fi
build=${1:-${ORVANE_BENCH_BUILD:-build}}
size_mib=${ORVANE_BENCH_SIZE_MIB:-1024}
runs=${ORVANE_BENCH_RUNS:-3}
bytes=$((size_mib * 1024 * 1024))
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_QT=OFF \
    -DORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target orvane-cli orvane-bench-driver >/dev/null
build=$(cd "$build" && pwd)
cli=$build/cli/orvane-cli
driver=$build/bench/orvane-bench-driver

work=$(mktemp -d "/var/tmp/orvane-$bench_name-XXXXXX")
loop=""
cleanup() {
  if [ -n "$loop" ]; then losetup --detach "$loop" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
source "$repo/bench/cold_cache.sh"
require_folder_on_disk "$bench_name" "$work"

attach_loop() { loop=$(losetup --find --show --direct-io=on "$1"); }
drop_caches() { drop_page_cache "$loop"; }
rate() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.1f", b / s / 1e6 }'; }
faster() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }
last_line() { grep -v '^[[:space:]]*$' "$work/stderr" | tail -1; }
