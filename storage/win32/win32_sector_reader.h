// Reads of any byte range through a handle that moves only whole sectors from sector-aligned
// offsets into aligned memory: a disk or a volume, or a file opened with
// FILE_FLAG_NO_BUFFERING, whose reads come from the medium and never from the system's cache.
//
// The whole sectors of a range that starts on a sector, into an aligned buffer, are read
// straight into it; every other part passes through a sector-aligned bounce buffer, made on
// first use and kept for the life of the reader (not made per read). Every request that
// reaches ReadFile is checked to be aligned before it is sent.
#pragma once

#include <cstdint>
#include <string>

#include "stream/status.h"
#include "storage/win32/windows_api.h"

namespace orvane {

class SectorReader {
 public:
  // Bytes the bounce buffer holds: a multiple of every sector size in use (512 to 64 KiB).
  static constexpr uint32_t kBounceSize = 1u << 20;

  // `sector_size` is a power of two from 512 to 64 KiB.
  explicit SectorReader(uint32_t sector_size);
  ~SectorReader();
  SectorReader(const SectorReader&) = delete;
  SectorReader& operator=(const SectorReader&) = delete;

  uint32_t sector_size() const { return sector_size_; }
  bool Aligned(uint64_t value) const { return value % sector_size_ == 0; }
  // Whether `buffer`, `len` and `offset` allow one unbounced transfer.
  bool DirectPossible(const void* buffer, uint32_t len, uint64_t offset) const;

  // The bounce buffer (kBounceSize bytes, page-aligned), or nullptr when no memory could
  // be had. Also lent to a writer that must read, change and write back partial sectors.
  uint8_t* Bounce();

  // Reads the bytes [offset, offset + len) of `handle` into `buffer`. Returns ok with
  // *got < len only at the end of the file or medium. On failure *got counts the bytes
  // delivered before it. The handle's file pointer is left where the last request ended:
  // the caller puts it where its position says. `path` names the handle in messages.
  Status Read(HANDLE handle, const std::string& path, uint64_t offset, uint8_t* buffer,
              uint32_t len, uint32_t* got);

  // One ReadFile of whole sectors at `offset`; refuses an unaligned request without sending it.
  Status ReadSectors(HANDLE handle, const std::string& path, uint64_t offset, uint8_t* buffer,
                     uint32_t len, uint32_t* got) const;

 private:
  uint32_t sector_size_;
  uint8_t* bounce_ = nullptr;
};

}  // namespace orvane
