// The exclusive claims (O_EXCL opens) this process holds on block devices.
//
// The kernel treats every O_EXCL descriptor as a separate holder, and a partition claimed
// by one holder keeps any other holder from claiming the whole disk. A recovery claims the
// card's volume first and its disk next, so both claims come from this process: the
// registry lets the disk claim take over the volume claims of the same disk (the disk
// claim keeps every partition from being mounted or claimed by anyone else) and gives
// them back when the disk claim ends.
#pragma once

#include <string>

#include "stream/status.h"

namespace orvane {

struct ClaimTarget {
  std::string path;        // the /dev node to open with O_EXCL
  std::string whole_disk;  // kernel name of the disk it lies on
  bool is_volume = false;
};

// Takes the claim for `owner`; a second call by the same owner succeeds at once.
Status ClaimExclusive(const void* owner, const ClaimTarget& target);
// Ends the claim of `owner` (nothing when it holds none).
void ReleaseExclusive(const void* owner);
bool HoldsExclusive(const void* owner);
// The O_EXCL descriptor of the owner's claim, -1 when it holds none of its own. Requests
// that the kernel allows only to the exclusive holder (BLKRRPART) go through it.
int ExclusiveDescriptor(const void* owner);

}  // namespace orvane
