# shellcheck shell=bash
# A card reader on a loop device: runs one command with the device's reads and writes held to
# a byte rate by the kernel's block throttle, the way a USB card reader holds them. Sourced by
# the benchmarks (root only).
#
#   source bench/io_throttle.sh
#   io_throttled /dev/loop7 90000000 40000000 dd if=/dev/loop7 of=/dev/null bs=16M iflag=direct
#   io_throttled "/dev/loop7 /dev/loop8" 90000000 40000000 COMMAND...   (several card readers)
#
# The command runs in a child cgroup of its own, made for this one run and removed after it:
# cgroup v2's io.max ("MAJ:MIN rbps=R wbps=W") where the io controller is on the unified
# hierarchy, else cgroup v1's blkio.throttle.{read,write}_bps_device (a hybrid mount, where
# blkio holds the controller). Several devices are each held to the rates on their own, as
# several readers on their own USB ports are: both files take one line per MAJ:MIN, so each
# device is one write of its own line. Either way the limit counts the bios submitted to the loop
# device itself, which is what the program's direct I/O on /dev/loopN is. Buffered I/O
# (measured under v1 blkio with dd on a 512 MiB loop device: direct and buffered reads 91 and
# 90 MB/s, direct and buffered writes with fsync 39.6 and 39.1 MB/s against 90/40): reads
# through the page cache are held, since they are read in the reader's own context; buffered
# writes are held only for what the writer itself writes back (fsync, as there), while what
# the flusher threads write once the dirty pages pass the background limit leaves outside the
# cgroup and is not held under v1 (under v2 only with the memory controller enabled next to
# io). So writes are measured with direct I/O or with less data than the dirty limit.

io_throttle_group=""

# The cgroup v2 root when the io controller may be enabled there, else nothing.
io_throttle_v2_root() {
  local root
  for root in /sys/fs/cgroup /sys/fs/cgroup/unified; do
    if [ -f "$root/cgroup.controllers" ] && grep -qw io "$root/cgroup.controllers"; then
      echo "$root"
      return
    fi
  done
}

# Which kind of throttle this machine has: "io.max", "blkio" or nothing.
io_throttle_kind() {
  if [ -n "$(io_throttle_v2_root)" ]; then
    echo io.max
  elif [ -f /sys/fs/cgroup/blkio/blkio.throttle.read_bps_device ]; then
    echo blkio
  fi
}

# Removes the cgroup of the last throttled run; the benchmarks' exit traps call it too. On an
# interrupted run the command may still be in the group: it is ended (it is ours) and the
# group removed once it is empty, within a few seconds.
io_throttle_cleanup() {
  [ -n "$io_throttle_group" ] || return 0
  local pid deadline=$((SECONDS + 5))
  for pid in $(cat "$io_throttle_group/cgroup.procs" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  while [ -s "$io_throttle_group/cgroup.procs" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  rmdir "$io_throttle_group" 2>/dev/null ||
    echo "io_throttled: could not remove $io_throttle_group" >&2
  io_throttle_group=""
}

# io_throttle_limit MAJMIN READ_BPS WRITE_BPS: holds one device to the rates in the group
# made by io_throttled (one line per device in either kind of throttle).
io_throttle_limit() {
  local majmin=$1 rbps=$2 wbps=$3
  if [ -f "$io_throttle_group/io.max" ]; then
    echo "$majmin rbps=$rbps wbps=$wbps" > "$io_throttle_group/io.max" ||
      { echo "io_throttled: io.max refused $majmin" >&2; return 1; }
  else
    echo "$majmin $rbps" > "$io_throttle_group/blkio.throttle.read_bps_device" &&
      echo "$majmin $wbps" > "$io_throttle_group/blkio.throttle.write_bps_device" ||
      { echo "io_throttled: blkio refused $majmin" >&2; return 1; }
  fi
}

# io_throttled DEVICES READ_BPS WRITE_BPS COMMAND...: runs COMMAND with each of DEVICES (one
# device, or several separated by spaces) held to the rates (bytes per second); returns the
# command's exit status. Fails with a message when the machine has no block throttle, a
# device is not a block device or a limit is not accepted.
io_throttled() {
  local devices=$1 rbps=$2 wbps=$3
  shift 3
  local device majmin majmins=() root status=0
  for device in $devices; do
    majmin=$(lsblk -dno MAJ:MIN "$device" 2>/dev/null | tr -d ' ')
    if [ -z "$majmin" ]; then
      echo "io_throttled: $device is not a block device" >&2
      return 1
    fi
    majmins+=("$majmin")
  done
  [ ${#majmins[@]} -gt 0 ] || { echo "io_throttled: no device given" >&2; return 1; }
  root=$(io_throttle_v2_root)
  if [ -n "$root" ]; then
    io_throttle_group=$root/orvane-throttle-$$
    grep -qw io "$root/cgroup.subtree_control" || echo +io > "$root/cgroup.subtree_control" ||
      { echo "io_throttled: cannot enable the io controller in $root" >&2; return 1; }
  elif [ -f /sys/fs/cgroup/blkio/blkio.throttle.read_bps_device ]; then
    io_throttle_group=/sys/fs/cgroup/blkio/orvane-throttle-$$
  else
    echo "io_throttled: no block throttle (cgroup v2 io or v1 blkio) on this machine" >&2
    return 1
  fi
  mkdir -p "$io_throttle_group" ||
    { io_throttle_group=""; echo "io_throttled: cannot make a cgroup" >&2; return 1; }
  for majmin in "${majmins[@]}"; do
    io_throttle_limit "$majmin" "$rbps" "$wbps" || { io_throttle_cleanup; return 1; }
  done
  # The shell moves itself into the group before it becomes the command, so that nothing
  # the command does runs unthrottled.
  sh -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' io_throttled "$io_throttle_group" "$@" ||
    status=$?
  io_throttle_cleanup
  return $status
}
