/*
 * Holds what a recovery does to the card around its main data: a preparation before the first
 * write and the start of the card at the very end. Both return to the worker that calls them, and
 * the held bytes wait in one process-wide buffer.
 */
#include "engine/card_start.h"

#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"

namespace orvane {

namespace {
TransferBuffer g_card_start(CardStartSize);
}  // namespace

uint8_t* CardStartBuffer() { return g_card_start.data(); }

void PrepareCardForWriting(DeviceHandle& disk) {
  // Set even when the layout stays, because the writes that follow change the card anyway.
  CardWritten.store(true);
  if (!WipeLayoutFirst.load()) return;
  disk.DeleteDriveLayout();
  DiskCacheInformation cache;
  // Read first, so that only the write cache field changes.
  if (disk.GetCacheInformation(&cache).ok()) {
    cache.write_cache_enabled = false;
    disk.SetCacheInformation(cache);
  }
}

Status WriteCardStart(ByteStream& disk, const uint8_t* start, uint32_t len, bool verify,
                      uint8_t* scratch) {
  if (len > CardStartSize) return Status::Error("the card's start is longer than its buffer");
  Status s = PassGate();
  if (s.ok()) s = disk.Flush();
  if (s.ok()) s = disk.Seek(0, SeekFrom::Begin);
  if (s.ok()) s = WriteFully(disk, start, len, "write the card's start");
  if (s.ok() && verify) {
    s = ReadBackAndCompare(disk, start, len, scratch, "verify the card's start");
  }
  return s;
}

}  // namespace orvane
