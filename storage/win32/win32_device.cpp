/*
 * Moves bytes between memory and a disk or volume at the handle's current position, and sends it
 * control requests. Read and Write take the direct path when buffer, length and position are all
 * aligned; other transfers pass through the bounce buffer of sectors_. The position is shared by
 * these paths: a successful transfer leaves it right after the bytes moved, and the next step
 * starts from there. Control requests share one helper where a fixed record is enough, while the
 * volume and identity queries issue their own. The last cache record is kept between calls,
 * because changing the cache switches builds on it.
 */
#include "storage/win32/win32_device.h"

#include <algorithm>
#include <cstring>

#include "storage/win32/win32_error.h"

namespace orvane {

namespace {

// The records keep the sizes the requests are sent with.
static_assert(sizeof(DISK_GEOMETRY) == 24);
static_assert(sizeof(DISK_GEOMETRY_EX) == 40);
static_assert(sizeof(VOLUME_DISK_EXTENTS) == 32);
static_assert(sizeof(DISK_CACHE_INFORMATION) == 24);
static_assert(sizeof(PREVENT_MEDIA_REMOVAL) == 1);

// `unit` must not be zero. With unit 512, 588 gives (588 + 511) / 512 = 2 sectors, so 1024, while
// 512 stays 512.
uint64_t RoundUp(uint64_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }

// Looks at the memory address alone; the file position and the length need their own tests.
bool AlignedPointer(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer) % kDirectAlignment == 0;
}

DiskGeometry FromRecord(const DISK_GEOMETRY& record) {
  DiskGeometry geometry;
  geometry.cylinders = static_cast<uint64_t>(record.Cylinders.QuadPart);
  geometry.media_type = static_cast<uint32_t>(record.MediaType);
  geometry.tracks_per_cylinder = record.TracksPerCylinder;
  geometry.sectors_per_track = record.SectorsPerTrack;
  geometry.bytes_per_sector = record.BytesPerSector;
  return geometry;
}

}  // namespace

Win32Device::Win32Device(HANDLE handle, std::string path, uint32_t sector_size)
    : Win32Handle(handle, std::move(path)), sectors_(sector_size) {}

// Static and given a raw handle, so it can run before the object exists, whose constructor needs
// the result. A failed query and an unusable answer both give 512, which the caller cannot tell
// from a reported 512.
uint32_t Win32Device::QuerySectorSize(HANDLE handle) {
  DISK_GEOMETRY record{};
  DWORD returned = 0;
  if (DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &record, sizeof record,
                      &returned, nullptr)) {
    // A power of two has a single bit set, so the mask test gives zero: 4096 & 4095 is 0, while
    // 1536 & 1535 is 1024 and is turned down.
    const uint32_t size = record.BytesPerSector;
    // Only a power of two from 512 to 64 KiB is believed; the bounce buffer holds 16 of those.
    if (size >= 512 && size <= 65536 && (size & (size - 1)) == 0) return size;
  }
  return 512;
}

// The answer holds for the current position only and must be asked again after a move.
bool Win32Device::DirectPossible(const void* buffer, uint32_t len) const {
  return sectors_.DirectPossible(buffer, len, position());
}

Status Win32Device::AlignedRead(void* buffer, uint32_t len, uint32_t* got) {
  // The bounced write path comes through here too, so a slip in its span arithmetic shows up as a
  // message with length and offset, and no request is sent.
  if (!DirectPossible(buffer, len)) {
    return Status::Error("read " + path() + ": unaligned transfer refused (" +
                         std::to_string(len) + " bytes at offset " +
                         std::to_string(position()) + ")");
  }
  return ReadAt(buffer, len, got);
}

Status Win32Device::AlignedWrite(const void* buffer, uint32_t len, uint32_t* written) {
  if (!DirectPossible(buffer, len)) {
    return Status::Error("write " + path() + ": unaligned transfer refused (" +
                         std::to_string(len) + " bytes at offset " +
                         std::to_string(position()) + ")");
  }
  return WriteAt(buffer, len, written);
}

// An unaligned read covers its range with whole sectors (SectorReader) and leaves the
// position right after the bytes it gave.
Status Win32Device::Read(void* buffer, uint32_t len, uint32_t* got) {
  *got = 0;
  Status s = CheckOpen("read");
  // A zero length moves nothing, but still reports the error of a failed CheckOpen.
  if (!s.ok() || len == 0) return s;
  if (DirectPossible(buffer, len)) return AlignedRead(buffer, len, got);
  const uint64_t at = position();
  s = sectors_.Read(handle(), path(), at, static_cast<uint8_t*>(buffer), len, got);
  // Done after a failed read too, so the position agrees with the count in *got. The read's own
  // error takes precedence over one from this move.
  const Status back = MoveTo(at + *got);
  return s.ok() ? back : s;
}

// Sends as many whole sectors as possible straight from the caller's buffer and bounces the rest.
// With 512-byte sectors, 1300 bytes at an aligned position from an aligned buffer split into a
// head of 1300 - 276 = 1024 and a bounced tail of 276. If position or buffer is unaligned, head
// stays 0 and everything is bounced.
Status Win32Device::Write(const void* buffer, uint32_t len, uint32_t* written) {
  *written = 0;
  Status s = CheckOpen("write");
  if (!s.ok() || len == 0) return s;
  if (DirectPossible(buffer, len)) return AlignedWrite(buffer, len, written);
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t head = 0;
  if (Aligned(position()) && AlignedPointer(buffer)) {
    head = len - len % sector_size();
    if (head > 0) {
      s = AlignedWrite(bytes, head, written);
      // After a short head write the tail would land at the wrong offset, so the call ends with
      // the count reached.
      if (!s.ok() || *written < head) return s;
    }
  }
  // BouncedWrite resets the counter it is given, so the tail has its own, added to the head even
  // on failure.
  uint32_t tail = 0;
  s = BouncedWrite(bytes + head, len - head, &tail);
  *written = head + tail;
  return s;
}

// Writes [position, position + len) in whole sectors: a sector the caller's bytes cover only
// in part is read first, so its other bytes keep what the medium holds.
Status Win32Device::BouncedWrite(const uint8_t* buffer, uint32_t len, uint32_t* written) {
  *written = 0;
  uint8_t* bounce = sectors_.Bounce();
  if (!bounce) return Win32Error("write " + path() + ": bounce buffer", GetLastError());
  while (*written < len) {
    // One pass handles one span of whole sectors. With 512-byte sectors, 100 bytes at position
    // 1000 give start 512, skip 488, span RoundUp(588) = 1024 and take 100. A span is capped at
    // the bounce buffer, so a long write takes several passes.
    const uint64_t at = position();
    const uint64_t start = at - at % sector_size();
    const uint32_t skip = static_cast<uint32_t>(at - start);
    const uint32_t span = static_cast<uint32_t>(std::min<uint64_t>(
        RoundUp(skip + (len - *written), sector_size()), SectorReader::kBounceSize));
    const uint32_t take = std::min(len - *written, span - skip);
    Status s = MoveTo(start);
    if (!s.ok()) return s;
    // No read is needed when the caller's bytes fill the span, as with whole sectors from an
    // unaligned buffer.
    if (skip != 0 || take != span) {
      uint32_t moved = 0;
      s = AlignedRead(bounce, span, &moved);
      // After a short read, part of the bounce buffer would not hold the medium's bytes, and
      // writing it back would corrupt the neighbours.
      if (s.ok() && moved < span) {
        s = Status::Error("write " + path() + " at offset " + std::to_string(at) +
                          ": past the end of the medium");
      }
      if (!s.ok()) {
        // Puts the position back to where this pass began; the earlier error is the one reported.
        MoveTo(at);
        return s;
      }
      // The read moved the position past the span, and the write has to land on the same sectors.
      if (!(s = MoveTo(start)).ok()) return s;
    }
    std::memcpy(bounce + skip, buffer + *written, take);
    uint32_t moved = 0;
    s = AlignedWrite(bounce, span, &moved);
    // Counts only the caller's bytes that reached the medium, not the padding before them. In the
    // example above, a write that stops after 512 bytes gives min(512 - 488, 100) = 24, and the
    // position becomes 1024.
    const uint32_t usable = moved > skip ? std::min(moved - skip, take) : 0;
    const Status back = MoveTo(at + usable);
    if (!s.ok()) return s;
    if (!back.ok()) return back;
    *written += usable;
    // A short write ends the loop with an Ok status, so callers must compare *written with the
    // length they asked for.
    if (moved < span) break;
  }
  return Status::Ok();
}

Status Win32Device::Control(DWORD code, const char* name, const void* input, DWORD input_size,
                            void* output, DWORD output_size) {
  Status s = CheckOpen(name);
  if (!s.ok()) return s;
  DWORD returned = 0;
  if (!DeviceIoControl(handle(), code, const_cast<void*>(input), input_size, output,
                       output_size, &returned, nullptr)) {
    // Fetched before the message is built, since the string work could change the thread's last
    // error.
    const DWORD error = GetLastError();
    return Win32Error(std::string(name) + " on " + path(), error);
  }
  return Status::Ok();
}

Status Win32Device::GetDriveGeometry(DiskGeometry* geometry) {
  DISK_GEOMETRY record{};
  Status s = Control(IOCTL_DISK_GET_DRIVE_GEOMETRY, "drive geometry", nullptr, 0, &record,
                     sizeof record);
  // On failure the caller's struct keeps its old contents.
  if (s.ok()) *geometry = FromRecord(record);
  return s;
}

Status Win32Device::GetDriveGeometryEx(DiskGeometryEx* geometry) {
  DISK_GEOMETRY_EX record{};
  Status s = Control(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, "extended drive geometry", nullptr, 0,
                     &record, sizeof record);
  if (s.ok()) {
    geometry->geometry = FromRecord(record.Geometry);
    geometry->disk_size = static_cast<uint64_t>(record.DiskSize.QuadPart);
  }
  return s;
}

Status QueryVolumeDiskNumber(HANDLE volume, const std::string& path, int* disk_number) {
  VOLUME_DISK_EXTENTS record{};
  DWORD returned = 0;
  if (!DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &record,
                       sizeof record, &returned, nullptr)) {
    const DWORD error = GetLastError();
    return Win32Error("volume disk extents of " + path, error);
  }
  // Without this test an empty extent list would read the zeroed record and name disk 0.
  if (record.NumberOfDiskExtents < 1) {
    return Status::Error("volume disk extents of " + path + ": the volume has no extent");
  }
  *disk_number = static_cast<int>(record.Extents[0].DiskNumber);
  return Status::Ok();
}

Status Win32Device::GetVolumeDiskNumber(int* disk_number) {
  Status s = CheckOpen("volume disk extents");
  if (!s.ok()) return s;
  return QueryVolumeDiskNumber(handle(), path(), disk_number);
}

// Room for every extent of a mirrored or spanned volume, where the one-extent record of
// GetVolumeDiskNumber is refused with ERROR_MORE_DATA.
Status Win32Device::GetVolumeDiskNumbers(std::vector<int>* disk_numbers) {
  Status s = CheckOpen("volume disk extents");
  if (!s.ok()) return s;
  constexpr DWORD kMaxExtents = 64;
  // VOLUME_DISK_EXTENTS already includes one DISK_EXTENT, so 63 more are added: 32 + 63 * 24 =
  // 1544 bytes.
  std::vector<uint8_t> record(sizeof(VOLUME_DISK_EXTENTS) + (kMaxExtents - 1) * sizeof(DISK_EXTENT));
  DWORD returned = 0;
  if (!DeviceIoControl(handle(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, record.data(),
                       static_cast<DWORD>(record.size()), &returned, nullptr)) {
    return Win32Error("volume disk extents of " + path(), GetLastError());
  }
  const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(record.data());
  // Checked before the loop, which trusts this count to stay within the record.
  if (extents->NumberOfDiskExtents < 1 || extents->NumberOfDiskExtents > kMaxExtents) {
    return Status::Error("volume disk extents of " + path() + ": no usable extent list");
  }
  // Cleared only now, so a failure leaves the caller's list as it was. A disk appears once per
  // extent, so numbers can repeat; SystemDisks drops repeats through its set.
  disk_numbers->clear();
  for (DWORD i = 0; i < extents->NumberOfDiskExtents; ++i) {
    disk_numbers->push_back(static_cast<int>(extents->Extents[i].DiskNumber));
  }
  return Status::Ok();
}

Status Win32Device::Lock() { return Control(FSCTL_LOCK_VOLUME, "lock"); }
Status Win32Device::Unlock() { return Control(FSCTL_UNLOCK_VOLUME, "unlock"); }
Status Win32Device::Dismount() { return Control(FSCTL_DISMOUNT_VOLUME, "dismount"); }

Status Win32Device::SetMediumRemoval(bool prevent) {
  PREVENT_MEDIA_REMOVAL record{};
  record.PreventMediaRemoval = prevent ? TRUE : FALSE;
  return Control(IOCTL_STORAGE_MEDIA_REMOVAL, "medium removal", &record, sizeof record);
}

Status Win32Device::EjectMedium() { return Control(IOCTL_STORAGE_EJECT_MEDIA, "eject"); }

// Clears the partition table of whichever disk the handle is open on, so the choice of disk must
// be settled before the call.
Status Win32Device::DeleteDriveLayout() {
  return Control(IOCTL_DISK_DELETE_DRIVE_LAYOUT, "delete drive layout");
}

Status Win32Device::GetCacheInformation(DiskCacheInformation* info) {
  DISK_CACHE_INFORMATION record{};
  Status s = Control(IOCTL_DISK_GET_CACHE_INFORMATION, "cache information", nullptr, 0, &record,
                     sizeof record);
  if (!s.ok()) return s;
  // The whole record is kept because `info` receives just the two switches, and
  // SetCacheInformation has to send the other fields back.
  cache_record_ = record;
  have_cache_record_ = true;
  info->read_cache_enabled = record.ReadCacheEnabled != FALSE;
  info->write_cache_enabled = record.WriteCacheEnabled != FALSE;
  return Status::Ok();
}

Status Win32Device::SetCacheInformation(const DiskCacheInformation& info) {
  if (!have_cache_record_) {
    DiskCacheInformation current;
    Status s = GetCacheInformation(&current);
    if (!s.ok()) return s;
  }
  // Changed as a copy, so a refused request leaves cache_record_ at the last values known to hold.
  DISK_CACHE_INFORMATION record = cache_record_;
  record.ReadCacheEnabled = info.read_cache_enabled ? TRUE : FALSE;
  record.WriteCacheEnabled = info.write_cache_enabled ? TRUE : FALSE;
  Status s = Control(IOCTL_DISK_SET_CACHE_INFORMATION, "set cache information", &record,
                     sizeof record, &record, sizeof record);
  if (s.ok()) cache_record_ = record;
  return s;
}

namespace {

// The NUL-terminated ASCII text at `offset` in the descriptor, blanks trimmed; empty when
// the offset is 0 (absent) or outside the `size` bytes returned.
std::string DescriptorText(const uint8_t* record, DWORD size, DWORD offset) {
  std::string text;
  if (offset == 0 || offset >= size) return text;
  // Bounded by `size` as well as by the NUL, so a text without a terminator stops at the end of
  // the returned bytes.
  for (DWORD i = offset; i < size && record[i] != 0; ++i) {
    const char c = static_cast<char>(record[i]);
    text += (record[i] >= 0x20 && record[i] < 0x7f) ? c : '?';
  }
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  // For "  ab " begin is 2 and the last non-blank is 3, so 3 - 2 + 1 = 2 characters remain.
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace

Status QueryDiskIdentity(HANDLE disk, const std::string& path, std::string* model,
                         DiskKind* kind) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  // Aligned so the descriptor can be read in place. Its texts lie in the same buffer, at offsets
  // counted from the start.
  alignas(8) uint8_t record[1024] = {};
  DWORD returned = 0;
  if (!DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, record,
                       sizeof record, &returned, nullptr)) {
    return Win32Error("storage device property of " + path, GetLastError());
  }
  // A shorter reply would leave the offsets and bus type below at their initial zeroes.
  if (returned < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
    return Status::Error("storage device property of " + path + ": record too short");
  }
  const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(record);
  const std::string vendor = DescriptorText(record, returned, descriptor->VendorIdOffset);
  const std::string product = DescriptorText(record, returned, descriptor->ProductIdOffset);
  *model = vendor.empty() ? product : product.empty() ? vendor : vendor + " " + product;
  switch (descriptor->BusType) {
    case BusTypeUsb:
      *kind = DiskKind::Usb;
      break;
    case BusTypeSd:
    case BusTypeMmc:
      *kind = DiskKind::SdMmc;
      break;
    case BusTypeFileBackedVirtual:
      *kind = DiskKind::Loop;
      break;
    // Bus types not named above, unknown ones included, count as internal.
    default:
      *kind = DiskKind::Internal;
      break;
  }
  return Status::Ok();
}

Status Win32Device::GetIdentity(std::string* model, DiskKind* kind) {
  Status s = CheckOpen("storage device property");
  if (!s.ok()) return s;
  return QueryDiskIdentity(handle(), path(), model, kind);
}

}  // namespace orvane
