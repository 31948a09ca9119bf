// An image whose length shows only once it has been read (a gzip, bzip2 or streamed zstd
// file), read through its reader with nothing written: what a command does before the card
// is touched when the least length the file records does not fit, to tell an image that is
// too large from a file that ends early or is damaged (a gzip file cut short ends in bytes
// of its data, not in its length).
#pragma once

#include <cstdint>
#include <string>

#include "stream/status.h"

namespace orvane {

enum class ReadThrough {
  Whole,     // the image ended, found to be what its format records; *length is its length
  Longer,    // more than `most` bytes came: it is at least that long (reading stopped)
  NotWhole,  // the file cannot be read as a whole image: *why says why
};

// Reads `path` as its first bytes classify it, through the transfer buffers of a recovery
// (no worker may run meanwhile). It takes at most `most` + 1 bytes of the image: as long as
// the read that the refusal it replaces spares, no longer than a recovery's own reading.
ReadThrough ReadImageThrough(const std::string& path, uint64_t most, uint64_t* length, Status* why);

}  // namespace orvane
