#!/usr/bin/env python3
"""A card with faults, for tests that need errors to come through the kernel's real block
path: a file system in user space whose one file, `card`, shows a backing file. A loop
device set up on that file (buffered: `losetup --direct-io=off`) turns every sector the
program reads or writes into a request answered here, where the faults are.

    faulty_card_fs.py BACKING MOUNTPOINT CONTROL [FAULT=N ...]

Faults, offsets and counts in bytes, as in the simulated disks' manifest:
    read-error-at=N     the read covering offset N fails (EIO)
    write-error-at=N    the write covering offset N fails (EIO)
    vanish-after=N      once N bytes have moved, every read and write fails (ENXIO)
    flip-on-read-at=N   the byte at offset N comes back with its lowest bit inverted
    stall-read-at=N     the read covering offset N blocks until the file CONTROL/release
                        exists, or stall-seconds (default 120) have passed; while it waits
                        the file CONTROL/stalled exists
    slow-ms=N           every read and write takes N milliseconds longer (a slow card)

Runs in the foreground until the file system is unmounted. The mount has direct_io set,
so no page cache of this file system hides a read or a write from these faults. FUSE
moves at most 128 KiB a request and answers a larger write that fails partway with a
short count, which the loop driver takes for success: limit the loop device's requests
to 128 KiB (queue/max_sectors_kb) so that a failed write fails its whole request.
"""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

CARD = "/card"
FAULTS = ("read-error-at", "write-error-at", "vanish-after", "flip-on-read-at",
          "stall-read-at", "stall-seconds", "slow-ms")


def covers(offset, size, at):
    return at is not None and offset <= at < offset + size


class FaultyCard(Operations):
    def __init__(self, backing, control, faults):
        self.fd = os.open(backing, os.O_RDWR)
        self.size = os.fstat(self.fd).st_size
        self.control = control
        self.faults = faults
        self.moved = 0  # bytes read and written, for vanish-after
        self.moved_lock = threading.Lock()

    def count(self, size):
        """Counts a transfer of `size` bytes, taking slow-ms for it; fails it once the card
        has vanished."""
        time.sleep(self.faults.get("slow-ms", 0) / 1000)  # the card's own pace, not a wait
        with self.moved_lock:
            vanish = self.faults.get("vanish-after")
            if vanish is not None and self.moved >= vanish:
                raise FuseOSError(errno.ENXIO)
            self.moved += size

    def stall(self):
        stalled = os.path.join(self.control, "stalled")
        release = os.path.join(self.control, "release")
        open(stalled, "w").close()
        deadline = time.monotonic() + self.faults.get("stall-seconds", 120)
        try:
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.01)
        finally:
            os.unlink(stalled)

    def getattr(self, path, fh=None):
        now = time.time()
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_atime=now, st_mtime=now,
                        st_ctime=now)
        if path == CARD:
            return dict(st_mode=stat.S_IFREG | 0o600, st_nlink=1, st_size=self.size,
                        st_atime=now, st_mtime=now, st_ctime=now)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", CARD[1:]]

    def open(self, path, flags):
        if path != CARD:
            raise FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        size = max(0, min(size, self.size - offset))
        self.count(size)
        if covers(offset, size, self.faults.get("stall-read-at")):
            self.stall()
        if covers(offset, size, self.faults.get("read-error-at")):
            raise FuseOSError(errno.EIO)
        data = bytearray(os.pread(self.fd, size, offset))
        flip = self.faults.get("flip-on-read-at")
        if covers(offset, len(data), flip):
            data[flip - offset] ^= 0x01
        return bytes(data)

    def write(self, path, data, offset, fh):
        if offset + len(data) > self.size:
            raise FuseOSError(errno.ENOSPC)
        self.count(len(data))
        if covers(offset, len(data), self.faults.get("write-error-at")):
            raise FuseOSError(errno.EIO)
        return os.pwrite(self.fd, data, offset)

    def truncate(self, path, length, fh=None):
        if length != self.size:
            raise FuseOSError(errno.EPERM)  # a card has the size it has

    def fsync(self, path, datasync, fh):
        os.fsync(self.fd)
        return 0

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        return 0


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    backing, mountpoint, control = sys.argv[1:4]
    faults = {}
    for arg in sys.argv[4:]:
        name, _, value = arg.partition("=")
        if name not in FAULTS or not value.isdigit():
            sys.exit(f"faulty_card_fs: unknown fault {arg!r}")
        faults[name] = int(value)
    FUSE(FaultyCard(backing, control, faults), mountpoint, foreground=True, direct_io=True)


if __name__ == "__main__":
    main()
