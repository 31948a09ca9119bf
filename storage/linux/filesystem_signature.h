// Recognises a file system written straight onto a whole disk (a "superfloppy" card without
// a partition table), which the program then treats as the disk's one volume.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// Bytes of the disk's start the probe needs.
inline constexpr size_t kSignatureProbeBytes = 4096;

// True when `start` (the first `len` bytes of a disk) carries a FAT12/16/32, exFAT, NTFS,
// ext2/3/4 or XFS superblock. A partition table alone (an MBR's 55 AA) is not a file system.
bool HasFilesystemSignature(const uint8_t* start, size_t len);

// Reads up to `len` bytes from the start of the open device or file `fd` into `start`;
// *got says how many. False when nothing can be read.
bool ReadDeviceStart(int fd, uint8_t* start, size_t len, size_t* got);

}  // namespace orvane
