// The record of a backup, kept beside its image as IMAGE.job.txt: one "Field: value" line
// per fact, for a person to read later (which card, which part of it, how, when, with what
// result and hash). Written when the backup's image is kept.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "storage/storage_device.h"
#include "stream/status.h"

namespace orvane {

struct JobRecord {
  std::string image_path;
  DiskDescription disk;
  uint8_t card_kind = 0;       // CardKind
  uint32_t startup_mode = 0;   // StartupMode
  uint64_t startup_size = 0;   // StartupSize, for StartupModeSize
  uint64_t first_part = 0;     // bytes from the card's start
  uint64_t gap = 0;            // bytes passed over
  uint64_t tail = 0;           // bytes ending at the card's last byte
  bool compressed = false;
  bool verify = false;
  std::time_t started = 0;     // wall clock
  uint32_t duration_ms = 0;
  std::string result;
  std::string sha256;          // hex; empty when none was taken
};

std::string JobRecordPath(const std::string& image_path);

// The record's text. `utc_offset_seconds` is the local time's offset from UTC at `started`
// (local ISO 8601 time with its offset).
std::string JobRecordText(const JobRecord& record, long utc_offset_seconds);

// What the backup steps note as the backup begins, for its record: the disk as the system
// describes it now and the wall-clock start (TakeDiskForBackup), the form (StartBackup).
void NoteBackupDisk(int disk_number);
void NoteBackupForm(bool compressed);

// The record of the backup that just ended with `result`, from the transfer state and the
// notes above; written beside ImagePath, replacing an earlier one.
Status WriteBackupJobRecord(const std::string& result);

}  // namespace orvane
