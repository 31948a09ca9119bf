/*
 * Puts an image's bytes, handed over in order, at their places on the disk. The layout splits each
 * block into ranges, which are written and optionally read back. Bytes below CardStartSize can be
 * held in memory until a closing call; they count as placed at once but as written only then.
 */
#include "engine/disk_placement.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/card_start.h"
#include "stream/exact_io.h"

namespace orvane {

DiskPlacement::DiskPlacement(ByteStream& disk, const TransferLayout& layout, uint8_t* held_start,
                             uint8_t* scratch, bool verify, bool overlap)
    : disk_(disk), layout_(layout), held_start_(held_start), scratch_(scratch), verify_(verify) {
  if (verify && overlap) overlapped_ = OverlappedReadBack::Open(disk, scratch, "verify the disk");
}

Status DiskPlacement::Place(const uint8_t* data, uint32_t len, std::atomic<uint64_t>& counter) {
  if (len > unplaced()) {
    return Status::Error("the image holds more than its " + std::to_string(layout_.image_size()) +
                         " bytes");
  }
  for (const DiskRange& range : layout_.Split(placed_, len)) {
    Status s = Write(range, data);
    if (!s.ok()) return s;
    data += range.len;
    counter.store(remaining());
  }
  return Status::Ok();
}

Status DiskPlacement::Write(const DiskRange& range, const uint8_t* data) {
  uint64_t at = range.disk_offset;
  uint32_t len = range.len;
  // A 4 MiB range at offset 0 leaves 1 MiB in the buffer and writes 3 MiB from offset 1 MiB.
  if (held_start_ && at < CardStartSize) {
    // The card's start is kept for the end; the disk passes over it.
    const auto keep = static_cast<uint32_t>(std::min<uint64_t>(len, CardStartSize - at));
    std::memcpy(held_start_ + at, data, keep);
    kept_ += keep;
    placed_ += keep;
    at += keep;
    data += keep;
    len -= keep;
    if (len == 0) return Status::Ok();
  }
  // Ranges that follow each other need no seek; one is made after the held start or across a gap.
  if (position_ != at) {
    Status s = disk_.Seek(static_cast<int64_t>(at), SeekFrom::Begin);
    if (!s.ok()) return s;
    position_ = at;
  }
  Status s = WriteFully(disk_, data, len, "write the disk");
  if (s.ok() && verify_) {
    s = ReadBackWritten(overlapped_.get(), disk_, at, data, len, scratch_, "verify the disk");
  }
  if (!s.ok()) return s;
  position_ += len;
  placed_ += len;
  // The last run counts as written only once it has been found equal.
  if (overlapped_ && unplaced() == 0) s = overlapped_->Finish();
  if (s.ok()) written_ += len;
  return s;
}

Status DiskPlacement::Finish(std::atomic<uint64_t>& counter, bool ended_early) {
  // A comparison may still be running, and a mismatch it finds must leave the card without its
  // start.
  if (overlapped_) {
    Status s = overlapped_->Finish();
    if (!s.ok()) return s;
  }
  if (kept_ == 0) return Status::Ok();
  // An image that ended early still gets its start if the layout has no tail; kept_ may then be
  // below CardStartSize.
  if (unplaced() != 0 && !(ended_early && layout_.tail() == 0)) {
    return Status::Error("the card's start is written only after the whole image");
  }
  Status s = WriteCardStart(disk_, held_start_, static_cast<uint32_t>(kept_), verify_, scratch_);
  if (!s.ok()) return s;
  position_ = kept_;
  written_ += kept_;
  kept_ = 0;
  counter.store(remaining());
  return s;
}

}  // namespace orvane
