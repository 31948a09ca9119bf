// What a card's (or a whole-card image's) first bytes say it holds, and how far into it each
// part reaches: the partitions of an MBR or a GPT, or one file system laid over the whole
// card without a partition table (FAT, exFAT, NTFS, ext2/3/4). A copy that leaves bytes out
// (the default range skips a gap before the card's last sector) asks this whether anything
// the card holds lies in what it leaves out.
//
// Only the partition table's bounds count, not what a file system inside a partition has
// allocated: a partition is the unit a device mounts, and one that reaches into the gap
// loses whatever lies there, free today or not. A device's own cards, laid out to fit the
// default range, are never named. Bytes the table itself keeps outside every partition
// (the GPT's second copy before the last sector) are not counted as a partition's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// How much of the card's start ParseDiskContents looks at: the MBR, the GPT header and its
// partition entries (128 of 128 bytes from sector 2), and a file system's boot sector or
// superblock.
inline constexpr size_t kDiskContentsProbeSize = 1024 * 1024;

struct DiskArea {
  // 1-based partition number in the table's order; 0 for a file system over the whole card.
  int partition = 0;
  // The partition's type as the table gives it ("0x83", "0x0c", a GPT type's name where it
  // is a common one, else its GUID), or the file system's name ("ext4", "vfat", "exfat",
  // "ntfs").
  std::string type;
  uint64_t start = 0;  // byte offset
  uint64_t end = 0;    // one past its last byte
};

enum class PartitionScheme { None, Mbr, Gpt, WholeDiskFileSystem };

struct DiskContents {
  PartitionScheme scheme = PartitionScheme::None;
  std::vector<DiskArea> areas;  // in table order
};

// Reads the partition table or whole-card file system from the first `len` bytes of a card
// (at least 1,024 + 1,024 for an ext superblock; kDiskContentsProbeSize for every GPT
// entry). Entries that lie past `len` are not seen. Bytes that match no known layout give
// PartitionScheme::None with no areas: nothing is claimed, nothing asked about.
DiskContents ParseDiskContents(const uint8_t* data, size_t len);

// The areas of `contents` that reach past byte `limit` (their end lies beyond it).
std::vector<DiskArea> AreasReachingPast(const DiskContents& contents, uint64_t limit);

}  // namespace orvane
