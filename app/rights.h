// Administrator rights: whether this process may open whole disks, and a re-launch of the
// program with those rights.
#pragma once

#include <string>
#include <vector>

#include "stream/status.h"

namespace orvane {

bool HasDiskRights();

// Starts the program again with administrator rights and the same arguments, and waits
// until the request was granted or refused. Fails when no copy could be started.
Status RelaunchWithDiskRights(const std::vector<std::string>& args);

}  // namespace orvane
