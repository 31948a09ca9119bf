# shellcheck shell=bash
# What every benchmark needs to measure the disk rather than the memory; sourced.
#   require_folder_on_disk NAME DIR  ends the benchmark (exit 2) when DIR is in memory
#                                    (tmpfs, ramfs), where no figure would be the disk's
#   drop_page_cache [DEVICE...]      syncs, drops the page cache (as root; otherwise says
#                                    once that the figures include cached data) and flushes
#                                    each DEVICE's own buffers
require_folder_on_disk() {
  case $(stat -f -c %T "$2") in
    tmpfs|ramfs) echo "$1: $2 is in memory; use a folder on a disk" >&2; exit 2 ;;
  esac
}

cold_cache_warned=0
drop_page_cache() {
  local device
  sync
  if [ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
    echo 3 > /proc/sys/vm/drop_caches
  elif [ $cold_cache_warned -eq 0 ]; then
    cold_cache_warned=1
    echo "${bench_name:-bench}: not root: the page cache cannot be dropped, figures include cached data" >&2
  fi
  for device; do blockdev --flushbufs "$device"; done
}
