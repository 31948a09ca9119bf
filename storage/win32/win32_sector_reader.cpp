/*
 * Reads any byte range through a handle that takes only aligned transfers. When offset and buffer
 * are aligned, Read sends the whole sectors straight to the caller's memory; what remains goes
 * through the bounce buffer, from which just the requested bytes are copied. Both routes end in
 * ReadSectors, which sets the file pointer on each call, so the handle's earlier position does not
 * matter.
 */
#include "storage/win32/win32_sector_reader.h"

#include <algorithm>
#include <cstring>

#include "storage/storage_device.h"
#include "storage/win32/win32_error.h"

namespace orvane {

namespace {

// With a unit of 4096, 5000 becomes 8192 and 4096 stays as it is.
uint64_t RoundUp(uint64_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }

bool AlignedPointer(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer) % kDirectAlignment == 0;
}

}  // namespace

SectorReader::SectorReader(uint32_t sector_size) : sector_size_(sector_size) {}

SectorReader::~SectorReader() {
  if (bounce_) VirtualFree(bounce_, 0, MEM_RELEASE);
}

bool SectorReader::DirectPossible(const void* buffer, uint32_t len, uint64_t offset) const {
  return Aligned(len) && Aligned(offset) && AlignedPointer(buffer);
}

uint8_t* SectorReader::Bounce() {
  if (!bounce_) {
    // VirtualAlloc gives page-aligned, zeroed memory.
    bounce_ = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, kBounceSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  return bounce_;
}

Status SectorReader::ReadSectors(HANDLE handle, const std::string& path, uint64_t offset,
                                 uint8_t* buffer, uint32_t len, uint32_t* got) const {
  *got = 0;
  if (!DirectPossible(buffer, len, offset)) {
    return Status::Error("read " + path + ": unaligned transfer refused (" + std::to_string(len) +
                         " bytes at offset " + std::to_string(offset) + ")");
  }
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN)) {
    const DWORD error = GetLastError();
    return Win32Error("seek " + path + " to offset " + std::to_string(offset), error);
  }
  DWORD moved = 0;
  if (!ReadFile(handle, buffer, len, &moved, nullptr)) {
    const DWORD error = GetLastError();
    return Win32Error("read " + path + " at offset " + std::to_string(offset), error);
  }
  *got = moved;
  return Status::Ok();
}

Status SectorReader::Read(HANDLE handle, const std::string& path, uint64_t offset,
                          uint8_t* buffer, uint32_t len, uint32_t* got) {
  *got = 0;
  if (len == 0) return Status::Ok();
  if (Aligned(offset) && AlignedPointer(buffer)) {
    // The whole sectors go straight into the caller's buffer; only a partial last sector
    // is bounced.
    const uint32_t head = len - len % sector_size_;
    if (head > 0) {
      Status s = ReadSectors(handle, path, offset, buffer, head, got);
      // Fewer bytes than head means the end of the data, so there is no tail to fetch.
      if (!s.ok() || *got < head || head == len) return s;
    }
  }
  uint8_t* bounce = Bounce();
  if (!bounce) return Win32Error("read " + path + ": bounce buffer", GetLastError());
  while (*got < len) {
    const uint64_t at = offset + *got;
    const uint64_t start = at - at % sector_size_;
    const uint32_t skip = static_cast<uint32_t>(at - start);
    // For offset 5000, len 100 and 4096-byte sectors: start 4096, skip 904, span 4096. A span
    // capped at kBounceSize must still pass the alignment check in ReadSectors; the loop fetches
    // the rest.
    const uint32_t span = static_cast<uint32_t>(
        std::min<uint64_t>(RoundUp(skip + (len - *got), sector_size_), kBounceSize));
    uint32_t moved = 0;
    Status s = ReadSectors(handle, path, start, bounce, span, &moved);
    if (!s.ok()) return s;
    // The data can end before the first wanted byte: a 4500-byte file read at 5000 gives moved 404
    // against skip 904, and the unsigned subtraction would wrap.
    const uint32_t usable = moved > skip ? std::min(moved - skip, len - *got) : 0;
    std::memcpy(buffer + *got, bounce + skip, usable);
    *got += usable;
    if (moved < span) break;  // the end of the file or medium
  }
  return Status::Ok();
}

}  // namespace orvane
