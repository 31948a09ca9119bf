// What lies at the start of a device or image file: whether it carries a file system, and
// which one with its label and UUID. Read-only; nothing is written or locked.
//
// Two builds of this header, chosen by CMake: libblkid's superblock probe where the library
// is found (filesystem_probe_blkid.cpp), else the program's own signature check alone
// (filesystem_probe_signature.cpp), which names no type or label. Either way the own check
// answers first, so every file system it knows is found whichever build runs.
#pragma once

#include <string>

namespace orvane {

struct FilesystemFacts {
  bool found = false;  // a file system (or another superblock: swap, RAID member) is there
  std::string type;    // "ext4", "vfat"; empty when unnamed (the own check names none)
  std::string label;   // empty when none
  std::string uuid;    // empty when none
};

// Whether this build names the type, label and UUID (libblkid), or only tells whether a file
// system is there (the own check).
extern const bool kProbeNamesFilesystems;

// Looks at the start of the open device or file `fd`. False when its start cannot be read:
// *facts then says nothing.
bool ProbeFilesystem(int fd, FilesystemFacts* facts);

}  // namespace orvane
