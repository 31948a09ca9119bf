// The disks the command line may name: those the drive list offers (the system's disks
// left out), with their volumes, size and what the system says about them, and the
// resolution of a DISK operand (a number or a device path) to one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/drive_information.h"
#include "storage/storage_device.h"

namespace orvane::cli {

struct DiskEntry {
  int number = -1;
  std::vector<std::string> volumes;  // in the drive list's order
  std::vector<VolumeDescription> file_systems;  // one for each of `volumes`
  DiskDescription description;
  DriveMeasurement measurement;      // as the window measures a selected drive
  uint64_t size = 0;                 // the measured size, or the reported one while in use
  // Whether this process may open disks. Without, nothing is opened or locked: the size is
  // the one the system reports, `in_use` and use.held_by_other_program are unknown (false
  // here), and the file systems are not probed.
  bool with_rights = true;
  // A backup or restore would be refused as "in use" now: the disk's lock was refused, or
  // `in_use_reasons` (CardInUseReasons: the same judgement the commands make) is not empty.
  bool in_use = false;
  std::string in_use_reasons;        // one line each; empty when nothing holds it
  DiskUse use;                       // its mounted volumes and holders, as the system tells
};

// The offered disks in disk-number order. Needs no rights (see DiskEntry::with_rights).
std::vector<DiskEntry> TakeInventory(StorageSystem& storage);

// A DISK operand that is a disk number as `list` shows it: decimal digits only, so that a
// word that merely looks like a size ("1K") is never taken for disk 1024.
bool ParseDiskNumber(const std::string& operand, uint64_t* number);

// The number of the disk `operand` names (a disk number, or a device path or a link to one:
// FindDiskByPath), found without reading any disk or judging whether it is offered; false
// with *why when a path names no disk.
bool NamedDiskNumber(StorageSystem& storage, const std::string& operand, int* number,
                     std::string* why);

enum class Resolution { Found, NoSuchDisk, SystemDisk };
// Finds the disk that `operand` names: a disk number the list offers, or a device path.
// A disk that holds the running system (HoldsRunningSystem) is SystemDisk however it is
// named. *why says what was wrong when the disk is not found.
Resolution ResolveDisk(StorageSystem& storage, const std::string& operand, DiskEntry* entry,
                       std::string* why);

// ResolveDisk for a command: on failure prints why and returns the exit code (2 no such
// disk, 3 a disk of the running system); ExitSuccess when *entry holds the disk.
int FindNamedDisk(StorageSystem& storage, const std::string& operand, DiskEntry* entry);

}  // namespace orvane::cli
