/*
 * Implements the simulated handles over host files and shared state. A transfer on a disk goes
 * from SimulatedDisk through SimulatedFile, where the size limit and the fault injector act on it,
 * to the host stream. Handles on one disk or volume share a state object holding the lock, the
 * ejected flag and the mount status, so what one handle does shows in the others. Where mounts
 * block the lock, a disk's mounted volumes have to be dismounted before the disk can be locked.
 */
#include "storage/simulated/simulated_devices.h"

#include <cerrno>
#include <vector>

#include "storage/simulated/host_files.h"

namespace orvane {

Status TakeLock(LockOwner& lock, const void* holder, bool held, const std::string& what) {
  std::lock_guard<std::mutex> guard(lock.mutex);
  // A handle that already holds the lock may take it again. Nothing is counted, so one release
  // frees it however often it was taken.
  if (held || (lock.holder && lock.holder != holder)) {
    return Status::FromOsError("lock " + what + ": in use by another program", EBUSY);
  }
  lock.holder = holder;
  return Status::Ok();
}

void ReleaseLock(LockOwner& lock, const void* holder) {
  std::lock_guard<std::mutex> guard(lock.mutex);
  // The comparison lets a destructor call this without knowing whether its handle ever had the
  // lock: another handle's lock stays in place.
  if (lock.holder == holder) lock.holder = nullptr;
}

// ---- SimulatedFile

SimulatedFile::SimulatedFile(std::unique_ptr<ByteStream> file, FaultInjector faults,
                             std::optional<uint64_t> limit)
    : file_(std::move(file)), faults_(std::move(faults)), limit_(limit) {}

Status SimulatedFile::Read(void* buffer, uint32_t len, uint32_t* got) {
  *got = 0;
  const uint64_t at = position_;
  // With a limit of 1000, a read of 512 bytes at 900 is cut to 100, and a read at 1000 becomes 0
  // bytes, which succeeds with *got at 0 like the end of a file.
  if (limit_) len = at >= *limit_ ? 0 : static_cast<uint32_t>(std::min<uint64_t>(len, *limit_ - at));
  // The length is passed by pointer because the injector may change it. The host read below must
  // use the changed value.
  Status s = faults_.BeforeRead(at, &len);
  if (!s.ok() || len == 0) return s;
  s = file_->Read(buffer, len, got);
  if (!s.ok()) {
    Resynchronise();
    return s;
  }
  position_ += *got;
  // Reports the bytes really moved, which may be fewer than asked for.
  faults_.Moved(*got);
  return s;
}

Status SimulatedFile::Write(const void* buffer, uint32_t len, uint32_t* written) {
  *written = 0;
  const uint64_t at = position_;
  // A write starting at the limit fails with ENOSPC, whereas one that merely crosses it is
  // shortened below. With a limit of 1000, writing 512 bytes at 900 passes on 100, so callers have
  // to look at *written.
  if (limit_ && len > 0 && at >= *limit_) {
    return Status::FromOsError("write at offset " + std::to_string(at) + " past the end", ENOSPC);
  }
  if (limit_) len = static_cast<uint32_t>(std::min<uint64_t>(len, *limit_ - at));
  Status s = faults_.BeforeWrite(at, len);
  if (!s.ok()) return s;
  // Declared outside the call because the data pointer may refer to it until the host write is
  // done. The caller's buffer is const and is not altered.
  std::vector<uint8_t> scratch;
  const uint8_t* data = faults_.Corrupt(at, static_cast<const uint8_t*>(buffer), len, &scratch);
  s = file_->Write(data, len, written);
  if (!s.ok()) {
    Resynchronise();
    return s;
  }
  position_ += *written;
  faults_.Moved(*written);
  return s;
}

Status SimulatedFile::OpenReadBack(std::unique_ptr<ByteStream>* reader) {
  if (Gone()) return Status::FromOsError("read back: the medium is gone", ENODEV);
  std::unique_ptr<ByteStream> host;
  Status s = file_->OpenReadBack(&host);
  // The reader gets a copy of the injector and counts its own position from 0, apart from this
  // handle's.
  if (s.ok()) *reader = std::make_unique<SimulatedFile>(std::move(host), faults_, limit_);
  return s;
}

// A failed transfer may still have moved the host position by an unknown amount. Asking for it
// keeps position_ matched to the file, so later faults and the limit apply at the right offset. If
// the query fails too, the old value stays.
void SimulatedFile::Resynchronise() {
  uint64_t position = 0;
  if (file_->Seek(0, SeekFrom::Current, &position).ok()) position_ = position;
}

Status SimulatedFile::Seek(int64_t distance, SeekFrom from, uint64_t* new_position) {
  if (Gone()) return Status::FromOsError("seek: the medium is gone", ENODEV);
  // A local receives the result because new_position may be null while position_ has to be updated
  // regardless.
  uint64_t position = 0;
  Status s = file_->Seek(distance, from, &position);
  if (!s.ok()) return s;
  position_ = position;
  if (new_position) *new_position = position;
  return s;
}

Status SimulatedFile::Flush() {
  if (Gone()) return Status::FromOsError("flush: the medium is gone", ENODEV);
  return file_->Flush();
}

// Unlike Flush, this does not check for a vanished medium, so the host file can still be closed
// after an eject.
Status SimulatedFile::Close() { return file_->Close(); }

Status SimulatedFile::AllowHoles() { return file_->AllowHoles(); }

// ---- SimulatedDisk

SimulatedDisk::SimulatedDisk(std::unique_ptr<ByteStream> file,
                             std::shared_ptr<SimulatedDiskState> state)
    : SimulatedFile(std::move(file), FaultInjector(state->spec.faults, state->medium),
                    state->spec.size),
      state_(std::move(state)) {}

// A handle dropped without Unlock would otherwise leave its address as holder and block the disk
// for the others.
SimulatedDisk::~SimulatedDisk() { ReleaseLock(state_->lock, this); }

Status SimulatedDisk::Write(const void* buffer, uint32_t len, uint32_t* written) {
  *written = 0;
  if (state_->spec.read_only) {
    return Status::FromOsError(
        "write disk " + std::to_string(state_->spec.number) + ": write-protected", EROFS);
  }
  return SimulatedFile::Write(buffer, len, written);
}

Status SimulatedDisk::GetDriveGeometry(DiskGeometry* geometry) {
  if (state_->Gone() || state_->spec.geometry == GeometryAnswer::None) {
    return Status::FromOsError("drive geometry", ENOTTY);
  }
  // The conventional translation: 255 heads, 63 sectors per track, whole cylinders.
  const uint32_t sector = state_->spec.sector;
  geometry->bytes_per_sector = sector;
  geometry->tracks_per_cylinder = 255;
  geometry->sectors_per_track = 63;
  // Division drops the partial cylinder. With 512-byte sectors a cylinder is 8,225,280 bytes, so a
  // disk of 8,000,000,000 bytes has 972 cylinders, covering 7,994,972,160.
  geometry->cylinders = state_->ReportedSize() / (uint64_t{255} * 63 * sector);
  geometry->media_type = state_->spec.removable ? 11 : 12;  // removable / fixed media
  return Status::Ok();
}

Status SimulatedDisk::GetDriveGeometryEx(DiskGeometryEx* geometry) {
  if (state_->spec.geometry != GeometryAnswer::Extended) {
    return Status::FromOsError("extended drive geometry", ENOTTY);
  }
  Status s = GetDriveGeometry(&geometry->geometry);
  // The exact reported size, without the rounding to whole cylinders.
  if (s.ok()) geometry->disk_size = state_->ReportedSize();
  return s;
}

Status SimulatedDisk::Lock() {
  if (Gone()) return Status::FromOsError("lock: the medium is gone", ENODEV);
  // The count falls when SimulatedVolume::Dismount runs on a mounted volume, so those volumes are
  // dismounted before this lock is tried.
  if (state_->mounts_block_lock && state_->mounted_volumes.load() > 0) {
    return Status::FromOsError(
        "lock disk " + std::to_string(state_->spec.number) + ": a volume is mounted", EBUSY);
  }
  return TakeLock(state_->lock, this, state_->spec.held, "disk " + std::to_string(state_->spec.number));
}

// Succeeds even when this handle holds no lock.
Status SimulatedDisk::Unlock() {
  ReleaseLock(state_->lock, this);
  return Status::Ok();
}

// The request is only accepted or refused. Nothing is recorded, so it does not hold back a later
// EjectMedium.
Status SimulatedDisk::SetMediumRemoval(bool) {
  if (!state_->spec.removable || Gone()) return Status::FromOsError("medium removal", ENOTTY);
  return Status::Ok();
}

Status SimulatedDisk::EjectMedium() {
  if (!state_->spec.ejectable || Gone()) return Status::FromOsError("eject", ENOTTY);
  state_->ejected.store(true);
  // Gone() reads this flag and not ejected, so this store is what makes later calls on the disk
  // fail.
  state_->medium->vanished.store(true);
  return Status::Ok();
}

// Wipes the partition tables: the first 34 sectors (MBR, primary GPT) and the last 33
// (backup GPT) of the reported disk.
Status SimulatedDisk::DeleteDriveLayout() {
  if (Gone()) return Status::FromOsError("delete drive layout: the medium is gone", ENODEV);
  const uint64_t sector = state_->spec.sector;
  const uint64_t size = state_->ReportedSize();
  // A separate stream on the backing file is used, so the wipe passes by the fault plan and leaves
  // this handle's position where it was.
  std::unique_ptr<ByteStream> file;
  Status s = OpenHostFile(state_->path, HostFileUse::Disk, &file);
  if (!s.ok()) return s;
  std::vector<uint8_t> zeros(34 * sector, 0);
  // For 1 MiB with 512-byte sectors the second pass starts at 1,048,576 - 16,896 = 1,031,680. The
  // length below is then cut from 34 sectors to the 33 that remain, so the file does not grow.
  for (uint64_t at : {uint64_t{0}, size >= 33 * sector ? size - 33 * sector : 0}) {
    const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(zeros.size(), size - at));
    uint32_t written = 0;
    if (!(s = file->Seek(static_cast<int64_t>(at), SeekFrom::Begin)).ok()) return s;
    if (!(s = file->Write(zeros.data(), len, &written)).ok()) return s;
  }
  s = file->Flush();
  if (s.ok()) s = file->Close();
  return s;
}

Status SimulatedDisk::GetCacheInformation(DiskCacheInformation* info) {
  if (Gone()) return Status::FromOsError("cache information", ENODEV);
  info->read_cache_enabled = true;
  info->write_cache_enabled = state_->write_cache.load();
  return Status::Ok();
}

Status SimulatedDisk::SetCacheInformation(const DiskCacheInformation& info) {
  if (Gone()) return Status::FromOsError("cache information", ENODEV);
  // Kept in the shared state, so other handles on the disk see the change. The read cache setting
  // in info is ignored, as reads are always reported as cached.
  state_->write_cache.store(info.write_cache_enabled);
  return Status::Ok();
}

// ---- SimulatedVolume

SimulatedVolume::SimulatedVolume(std::shared_ptr<SimulatedVolumeState> state)
    : state_(std::move(state)) {}

SimulatedVolume::~SimulatedVolume() { ReleaseLock(state_->lock, this); }

Status SimulatedVolume::CheckOpen(const char* what) const {
  // A closed handle is reported ahead of a missing medium. A volume on no disk cannot lose its
  // medium.
  if (closed_) return Status::Error(std::string(what) + ": the volume handle is closed");
  if (state_->disk && state_->disk->Gone()) {
    return Status::FromOsError(std::string(what) + ": the medium is gone", ENODEV);
  }
  return Status::Ok();
}

Status SimulatedVolume::Read(void*, uint32_t, uint32_t* got) {
  *got = 0;
  return Status::Error("read: simulated volumes hold no data of their own");
}
Status SimulatedVolume::Write(const void*, uint32_t, uint32_t* written) {
  *written = 0;
  return Status::Error("write: simulated volumes hold no data of their own");
}
Status SimulatedVolume::Seek(int64_t, SeekFrom, uint64_t*) {
  return Status::Error("seek: simulated volumes hold no data of their own");
}
Status SimulatedVolume::Flush() { return CheckOpen("flush"); }

Status SimulatedVolume::Close() {
  if (closed_) return Status::Error("close: the volume handle is already closed");
  closed_ = true;
  // The lock is given up here and not only in the destructor, so a closed handle that still exists
  // does not keep others out.
  ReleaseLock(state_->lock, this);
  return Status::Ok();
}

Status SimulatedVolume::GetVolumeDiskNumber(int* disk_number) {
  Status s = CheckOpen("volume disk extents");
  if (!s.ok()) return s;
  // A mirrored volume has no single disk number, so this call fails for it and
  // GetVolumeDiskNumbers has to be used.
  if (state_->spec.extents_fail || !state_->disk || state_->spec.mirror_disk >= 0) {
    return Status::FromOsError("volume disk extents of " + state_->spec.name, EINVAL);
  }
  *disk_number = state_->disk->spec.number;
  return Status::Ok();
}

Status SimulatedVolume::GetVolumeDiskNumbers(std::vector<int>* disk_numbers) {
  if (state_->spec.mirror_disk < 0) return DeviceHandle::GetVolumeDiskNumbers(disk_numbers);
  Status s = CheckOpen("volume disk extents");
  if (!s.ok()) return s;
  if (state_->spec.extents_fail || !state_->disk) {
    return Status::Error("volume disk extents of " + state_->spec.name + ": not readable");
  }
  *disk_numbers = {state_->disk->spec.number, state_->spec.mirror_disk};
  return Status::Ok();
}

Status SimulatedVolume::Lock() {
  Status s = CheckOpen("lock");
  if (!s.ok()) return s;
  return TakeLock(state_->lock, this, state_->spec.held, "volume " + state_->spec.name);
}

Status SimulatedVolume::Unlock() {
  // Released before the check, so the lock is freed even when the medium is gone and the call
  // returns an error.
  ReleaseLock(state_->lock, this);
  return CheckOpen("unlock");
}

Status SimulatedVolume::Dismount() {
  Status s = CheckOpen("dismount");
  if (!s.ok()) return s;
  if (state_->spec.held) return Status::FromOsError("dismount " + state_->spec.name, EBUSY);
  // Read before the store, since Mounted() turns false with it. A repeated dismount, or one of a
  // volume without a mount point, therefore does not lower the disk's count again.
  const bool was_mounted = state_->Mounted();
  state_->dismounted.store(true);
  if (was_mounted && state_->disk) --state_->disk->mounted_volumes;
  return Status::Ok();
}

Status SimulatedVolume::SetMediumRemoval(bool) {
  Status s = CheckOpen("medium removal");
  if (!s.ok()) return s;
  if (!state_->disk || !state_->disk->spec.removable) {
    return Status::FromOsError("medium removal", ENOTTY);
  }
  return Status::Ok();
}

Status SimulatedVolume::EjectMedium() {
  Status s = CheckOpen("eject");
  if (!s.ok()) return s;
  if (!state_->disk || !state_->disk->spec.ejectable) return Status::FromOsError("eject", ENOTTY);
  // Acts on the state shared with the disk, so its disk handles and its other volumes find the
  // medium gone as well.
  state_->disk->ejected.store(true);
  state_->disk->medium->vanished.store(true);
  return Status::Ok();
}

}  // namespace orvane
