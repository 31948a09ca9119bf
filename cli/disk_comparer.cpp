#include "cli/disk_comparer.h"

#include <algorithm>
#include <cstring>

#include "engine/worker_support.h"

namespace orvane::cli {

DiskComparer::DiskComparer(DeviceHandle& disk, uint64_t image_size, uint64_t tail, uint64_t gap,
                           uint8_t* scratch)
    : disk_(disk),
      first_part_(image_size >= tail ? image_size - tail : 0),
      gap_(gap),
      scratch_(scratch) {}

Status DiskComparer::Compare(const uint8_t* data, uint32_t len, bool* differs,
                             uint64_t* disk_offset) {
  *differs = false;
  while (len > 0) {
    uint32_t piece = len;
    if (position_ < first_part_) {
      piece = static_cast<uint32_t>(std::min<uint64_t>(len, first_part_ - position_));
    } else if (!gap_skipped_) {
      gap_skipped_ = true;
      if (gap_ != 0) {
        Status s = disk_.Seek(static_cast<int64_t>(gap_), SeekFrom::Current);
        if (!s.ok()) return s;
      }
    }
    Status s = ReadFully(disk_, scratch_, piece, "read the disk");
    if (!s.ok()) return s;
    if (std::memcmp(data, scratch_, piece) != 0) {
      uint32_t i = 0;
      while (data[i] == scratch_[i]) ++i;
      *differs = true;
      *disk_offset = position_ + i + (position_ >= first_part_ ? gap_ : 0);
      return Status::Ok();
    }
    position_ += piece;
    data += piece;
    len -= piece;
  }
  return Status::Ok();
}

}  // namespace orvane::cli
