// The disk side of a recovery: puts the image's bytes, given in image order, where the
// layout says (the first part from offset 0, the tail after the gap), each run written and,
// with verification, read back and compared. With a held start, the card's first
// CardStartSize bytes are kept back and written last (engine/card_start.h). Where asked, a
// run is read back while the next one is written (engine/overlapped_read_back.h); every
// read-back has ended, and found its run equal, before the start is written or the last
// run counts as written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/overlapped_read_back.h"
#include "engine/transfer_layout.h"
#include "stream/byte_stream.h"

namespace orvane {

class DiskPlacement {
 public:
  // `disk` is at offset 0. `held_start` (CardStartSize bytes) or nullptr; it needs a first
  // part of at least CardStartSize bytes (HoldsCardStartBack). `scratch` takes read-backs.
  // `overlap` lets the read-back of a run overlap the writing of the next, where the disk
  // allows it.
  DiskPlacement(ByteStream& disk, const TransferLayout& layout, uint8_t* held_start,
                uint8_t* scratch, bool verify, bool overlap = false);

  // Image bytes not yet written to the disk, the start kept back included: what the
  // recovery's counter shows.
  uint64_t remaining() const { return layout_.image_size() - written_; }
  // Image bytes not yet placed (written, or kept back).
  uint64_t unplaced() const { return layout_.image_size() - placed_; }

  // Places the image's next `len` bytes, cut where the tail begins, and stores remaining()
  // in `counter` after each run written. Bytes past the image's end are refused before
  // anything of them is written.
  Status Place(const uint8_t* data, uint32_t len, std::atomic<uint64_t>& counter);
  // Writes the start kept back, once everything else is on the disk, behind its own check
  // point; then the counter shows what remains (nothing, once the image is placed whole).
  // The image must have filled the layout, unless `ended_early` says that it ended, read
  // whole, after the bytes placed so far (an image whose length showed only once read,
  // without a tail): then the start holds only those of them that belong to it.
  Status Finish(std::atomic<uint64_t>& counter, bool ended_early = false);

 private:
  Status Write(const DiskRange& range, const uint8_t* data);

  ByteStream& disk_;
  const TransferLayout layout_;
  uint8_t* const held_start_;
  uint8_t* const scratch_;
  const bool verify_;
  uint64_t position_ = 0;  // where the disk stands
  uint64_t placed_ = 0;    // image bytes written or kept back
  uint64_t written_ = 0;   // image bytes written
  uint64_t kept_ = 0;      // bytes of the start kept back, not yet written
  std::unique_ptr<OverlappedReadBack> overlapped_;
};

}  // namespace orvane
