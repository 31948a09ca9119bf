/*
 * Checks image bytes against the disk range by range, keeping separate positions for the two
 * because the layout leaves a gap on the disk alone.
 */
#include "cli/disk_comparer.h"

#include <cstring>

#include "engine/worker_support.h"

namespace orvane::cli {

DiskComparer::DiskComparer(ByteStream& disk, const TransferLayout& layout, uint8_t* scratch)
    : disk_(disk), layout_(layout), scratch_(scratch) {}

Status DiskComparer::Compare(const uint8_t* data, uint32_t len, bool* differs,
                             uint64_t* disk_offset) {
  *differs = false;
  for (const DiskRange& range : layout_.Split(position_, len)) {
    // Seeks only where a range does not continue the last one; contiguous reads run on.
    if (disk_position_ != range.disk_offset) {
      Status s = disk_.Seek(static_cast<int64_t>(range.disk_offset), SeekFrom::Begin);
      if (!s.ok()) return s;
      disk_position_ = range.disk_offset;
    }
    Status s = ReadFully(disk_, scratch_, range.len, "read the disk");
    if (!s.ok()) return s;
    disk_position_ += range.len;
    if (std::memcmp(data, scratch_, range.len) != 0) {
      uint32_t i = 0;
      while (data[i] == scratch_[i]) ++i;
      *differs = true;
      *disk_offset = range.disk_offset + i;
      // position_ stays at the start of the differing range, so compared() counts only the ranges
      // that matched in full.
      return Status::Ok();
    }
    position_ += range.len;
    data += range.len;
  }
  return Status::Ok();
}

}  // namespace orvane::cli
