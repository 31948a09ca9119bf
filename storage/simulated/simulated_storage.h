// Simulated disks: a folder of disk image files described by a manifest, answering every
// storage request as a real system would, with faults given as data. A test double and a
// demo, never the program's way to reach a real card.
//
// Manifest (`disks.conf` in the folder), one statement per line, `#` starts a comment,
// sizes and offsets in bytes, files relative to the folder:
//
//   current-directory C:\Work
//   disk 1 file=card.img size=2000000000 [sector=512] [reported-size=N] [geometry=ex|legacy|none]
//          [removable=yes] [ejectable=yes] [held=yes] [read-only=yes]
//          [model=TEXT_WITH_UNDERSCORES] [kind=usb|sd|internal|loop]
//   volume E disk=1 [type=removable|fixed|cdrom|remote|ramdisk] [root=DIR] [free=N]
//          [extents=fail] [mirror=N] [held=yes] [fs=TYPE] [label=TEXT_WITH_UNDERSCORES]
//          [mount=PATH [mount-options=ro,relatime] [mount-fails=yes]]
//   fault disk=1 read-error-at=N | write-error-at=N | flip-on-write-at=N | short-reads=N
//          | zero-read-at=N | vanish-after=N | read-delay-ms=N | stall-read-at=N
//          | stall-write-at=N [stall-ms=M]
//   fault image read-error-at=N | write-error-at=N | flip-on-write-at=N | short-reads=N
//          | zero-read-at=N | read-delay-ms=N | stall-read-at=N | stall-write-at=N [stall-ms=M]
//          | full-at=N
//
// A disk's file is made (sparse) when missing. `size` is what can be read; `reported-size`
// (default `size`) is what the geometry requests answer, so a readable tail past it can be
// simulated. `kind` is how the disk is attached (default: an SD slot for a removable disk,
// else a USB reader); `internal` makes it one of the computer's own disks. `held=yes` makes
// a lock fail as if another program used the disk or volume. `read-only=yes` is a card
// whose lock switch is on: described as read-only, every write to it fails.
// Paths of the form "X:\dir\file" name a file under that volume's `root`; other relative
// paths are taken from `current-directory` when it is given, else from the process's.
//
// A mirrored volume (`mirror=N`) lies on its disk and on disk N: like a real one, it answers
// only the request for all its extents.
//
// `fs` and `label` are what the volume's superblock says (DescribeVolume). A volume with
// `mount=` is mounted there as Linux mounts a volume: its disk then behaves as a Linux disk
// (its lock is refused while such a volume is mounted, LockRefusedWhileMounted), FindDiskUse
// lists the mount until the volume is dismounted, and MountVolume mounts it again, keeping
// what it was asked for; `mount-fails=yes` makes that request fail.
//
// Faults: the read or write whose range covers the offset fails; a byte written at the
// flip offset reaches the medium inverted; a write that would end past `full-at` fails as on
// a full volume (no space left); every read returns at most `short-reads` bytes;
// reads stop at the zero-read offset as if the medium ended there; after `vanish-after`
// bytes have moved the disk is gone (every request fails, its volumes report no root);
// every read takes `read-delay-ms` milliseconds (at most 60000) before it moves anything,
// a slow medium that keeps an operation running long enough to be watched or interrupted.
// `fault image` applies to every image file opened through this system.
//
// A stall is a medium that stops answering: the first read (or write) whose range covers
// the stall offset blocks for `stall-ms` milliseconds, or without `stall-ms` until it is
// released, and then goes on normally. While it blocks, the file `stalled-disk-N` (or
// `stalled-image`) exists in the folder, so a test in this process or another sees that the
// stall holds; deleting that file releases it.
#pragma once

#include <memory>
#include <string>

#include "storage/storage_device.h"

namespace orvane {

// Reads `folder`/disks.conf. Fails with the line number on a malformed statement.
Status OpenSimulatedStorage(const std::string& folder, std::unique_ptr<StorageSystem>* storage);

// Whether the medium of simulated disk `disk_number` was ejected (false for any other
// storage system).
bool SimulatedMediumEjected(StorageSystem& storage, int disk_number);

// How often MountVolume was asked for simulated volume `volume` (0 for any other storage
// system): a test tells a volume left alone from one mounted again.
int SimulatedMountRequests(StorageSystem& storage, const std::string& volume);

// Writes a demo folder: a system disk C: and two cards (an SD card with one volume and a
// CFast card without volumes), their images partly filled with card-like data.
Status WriteDemoCards(const std::string& folder);

}  // namespace orvane
