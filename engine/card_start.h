// A recovery writes the card's first MiB last. Before its first write the worker wipes the
// layout (PrepareCardForWriting), which zeroes the partition tables, so until the recovery's very last write the card
// carries no partition table and no boot sector: a card whose recovery was interrupted or
// failed part way is never taken for a valid one by a device that boots from it, or by a
// system that would mount it. The start, read or inflated first, is kept in a buffer of
// its own and written (and, with verification, read back) after everything else is on the
// medium. An image whose first part is shorter than that is written in order.
#pragma once

#include <cstdint>

#include "storage/storage_device.h"
#include "stream/byte_stream.h"

namespace orvane {

inline constexpr uint32_t CardStartSize = 1024 * 1024;

// Whether a recovery whose first part is `first_part` bytes holds the card's start back.
inline bool HoldsCardStartBack(uint64_t first_part) { return first_part >= CardStartSize; }

// A recovery's first change of the card, made by its worker once the image has passed the
// checks it makes before the card is touched: CardWritten is set, then, where the job asks
// for it (WipeLayoutFirst), the disk's partition layout removed and its write cache
// switched off. Neither result is judged: the recovery rewrites the layout anyway, and a
// disk without a cache switch writes through.
void PrepareCardForWriting(DeviceHandle& disk);

// The CardStartSize bytes the start is kept in: allocated once, on the first call (a worker
// asks for it before it moves any data), and kept for the whole run; nullptr when memory
// is exhausted.
uint8_t* CardStartBuffer();

// The recovery's last write, behind its own check point (a pause holds it, a cancel leaves
// the start unwritten): flushes the disk, so that the start never reaches the medium ahead
// of the rest, writes the `len` bytes of `start` (at most CardStartSize; fewer only for an
// image that ended inside the start) at offset 0 and, with `verify`, reads them back into
// `scratch` and compares.
Status WriteCardStart(ByteStream& disk, const uint8_t* start, uint32_t len, bool verify,
                      uint8_t* scratch);

}  // namespace orvane
