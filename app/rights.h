// Administrator rights: a re-launch of the program with them. Whether this process has
// them is the storage system's to answer (StorageSystem::CheckDiskAccess).
#pragma once

#include <string>
#include <vector>

#include "stream/status.h"

namespace orvane {

// Starts the program again with administrator rights and the same arguments, and waits
// until the request was granted or refused. Fails when no copy could be started.
Status RelaunchWithDiskRights(const std::vector<std::string>& args);

}  // namespace orvane
