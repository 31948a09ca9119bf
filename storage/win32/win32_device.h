// A whole disk ("\\.\PhysicalDriveN") or a volume ("\\.\E:") opened with CreateFileW, and the
// DeviceIoControl requests the program sends to them.
//
// Disk and volume handles move whole sectors only, from sector-aligned offsets. The workers'
// transfer buffers are 4096-aligned and their chunks whole sectors, except the last chunk of
// a transfer whose size is not a multiple of the sector: that part, and any transfer from an
// unaligned buffer or offset, passes through a sector-aligned bounce buffer (see
// SectorReader; a partial sector is written by reading the sector, changing its bytes and
// writing it whole). Every request that reaches ReadFile or WriteFile is checked to be
// aligned before it is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/win32/win32_file.h"
#include "storage/win32/win32_sector_reader.h"

namespace orvane {

class Win32Device : public Win32Handle, public DeviceHandle {
 public:
  // Takes ownership of `handle`. `sector_size` is the device's bytes per sector (a power of
  // two, at least 512).
  Win32Device(HANDLE handle, std::string path, uint32_t sector_size);

  // The sector size the device reports through IOCTL_DISK_GET_DRIVE_GEOMETRY, or 512.
  static uint32_t QuerySectorSize(HANDLE handle);

  Status Read(void* buffer, uint32_t len, uint32_t* got) override;
  Status Write(const void* buffer, uint32_t len, uint32_t* written) override;

  Status GetDriveGeometry(DiskGeometry* geometry) override;
  Status GetDriveGeometryEx(DiskGeometryEx* geometry) override;
  Status GetVolumeDiskNumber(int* disk_number) override;
  Status GetVolumeDiskNumbers(std::vector<int>* disk_numbers) override;
  Status Lock() override;
  Status Unlock() override;
  Status Dismount() override;
  Status SetMediumRemoval(bool prevent) override;
  Status EjectMedium() override;
  Status DeleteDriveLayout() override;
  Status GetCacheInformation(DiskCacheInformation* info) override;
  // Sends the record the last GetCacheInformation returned (fetched now if there was none)
  // with the two cache switches changed, so the device's other cache settings stay.
  Status SetCacheInformation(const DiskCacheInformation& info) override;

  uint32_t sector_size() const { return sectors_.sector_size(); }
  // The disk's model and attachment (QueryDiskIdentity below).
  Status GetIdentity(std::string* model, DiskKind* kind);

 private:
  bool Aligned(uint64_t value) const { return sectors_.Aligned(value); }
  bool DirectPossible(const void* buffer, uint32_t len) const;
  Status AlignedRead(void* buffer, uint32_t len, uint32_t* got);
  Status AlignedWrite(const void* buffer, uint32_t len, uint32_t* written);
  Status BouncedWrite(const uint8_t* buffer, uint32_t len, uint32_t* written);
  // DeviceIoControl without input or output: `name` names the request in the message.
  Status Control(DWORD code, const char* name, const void* input = nullptr,
                 DWORD input_size = 0, void* output = nullptr, DWORD output_size = 0);

  SectorReader sectors_;
  DISK_CACHE_INFORMATION cache_record_{};
  bool have_cache_record_ = false;
};

// The disk number of the first extent of an open volume, from
// IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS into a record with room for one extent: a volume
// spread over several disks does not fit and fails.
Status QueryVolumeDiskNumber(HANDLE volume, const std::string& path, int* disk_number);

// The model ("vendor product") and attachment of an open disk, from
// IOCTL_STORAGE_QUERY_PROPERTY (StorageDeviceProperty): the bus type says USB, SD or MMC;
// every other bus is the computer's own disk. Fails where the disk does not answer.
Status QueryDiskIdentity(HANDLE disk, const std::string& path, std::string* model,
                         DiskKind* kind);

}  // namespace orvane
