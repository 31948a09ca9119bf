#include "storage/drive_information.h"

#include <memory>
#include <vector>

namespace orvane {

namespace {

// The size the system reports: the extended request, else the legacy geometry's product.
Status ReportedSize(DeviceHandle& disk, uint64_t* size, uint32_t* bytes_per_sector) {
  DiskGeometryEx ex;
  Status s = disk.GetDriveGeometryEx(&ex);
  if (s.ok()) {
    *size = ex.disk_size;
    *bytes_per_sector = ex.geometry.bytes_per_sector;
    return s;
  }
  DiskGeometry g;
  s = disk.GetDriveGeometry(&g);
  if (!s.ok()) return s;
  *size = g.cylinders * g.tracks_per_cylinder * g.sectors_per_track * g.bytes_per_sector;
  *bytes_per_sector = g.bytes_per_sector;
  return s;
}

// Bytes readable past `reported`, one sector at a time until a read fails or finds the
// end; a tail longer than kMaxProbedTail counts as none.
uint64_t ProbeTail(DeviceHandle& disk, uint64_t reported, uint32_t bytes_per_sector) {
  const uint32_t sector = bytes_per_sector ? bytes_per_sector : 512;
  std::vector<uint8_t> buffer(sector + 1);
  if (!disk.Seek(static_cast<int64_t>(reported), SeekFrom::Begin).ok()) return 0;
  uint64_t extra = 0;
  for (;;) {
    uint32_t got = 0;
    if (!disk.Read(buffer.data(), sector, &got).ok() || got == 0) break;
    extra += got;
    if (extra > kMaxProbedTail) return 0;
  }
  return extra;
}

}  // namespace

bool HeldByOthers(const DiskUse& use) {
  return !use.holders.empty() || !use.swap_volumes.empty() || use.held_by_other_program;
}

bool OnlyOwnVolumesMounted(const DiskUse& use) {
  return !use.mounted.empty() && !HeldByOthers(use);
}

DriveMeasurement MeasureDrive(StorageSystem& storage, const DriveEntry* selected, bool take_lock) {
  DriveMeasurement m;
  if (!selected) return m;
  std::unique_ptr<DeviceHandle> disk;
  m.error = storage.OpenDisk(selected->disk_number, &disk);
  if (!m.error.ok()) {
    m.outcome = MeasureOutcome::CannotOpen;
    return m;
  }
  bool locked = false;
  if (take_lock) {
    m.error = disk->Lock();
    locked = m.error.ok();
    if (!locked) {
      // Asked only now: the answer costs a look at every mount and holder of the disk.
      storage.FindDiskUse(selected->disk_number, &m.use);
      if (!disk->LockRefusedWhileMounted() || !OnlyOwnVolumesMounted(m.use)) {
        m.outcome = MeasureOutcome::LockRefused;
        disk->Close();
        return m;
      }
    }
  }
  uint64_t reported = 0;
  uint32_t bytes_per_sector = 0;
  m.error = ReportedSize(*disk, &reported, &bytes_per_sector);
  if (!m.error.ok()) {
    m.outcome = MeasureOutcome::NoGeometry;
  } else {
    m.outcome = MeasureOutcome::Measured;
    m.size = reported + ProbeTail(*disk, reported, bytes_per_sector);
  }
  if (locked) disk->Unlock();
  disk->Close();
  return m;
}

}  // namespace orvane
