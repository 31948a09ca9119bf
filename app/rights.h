// Administrator rights: a re-launch of the program with them. Whether this process has
// them is the storage system's to answer (StorageSystem::CheckDiskAccess).
#pragma once

#include <string>
#include <vector>

#include "app/program_options.h"
#include "stream/status.h"

namespace orvane {

// Starts the program again with administrator rights, the arguments of `options` and the
// options the copy needs to reach the same disks and desktop session, and waits until the
// request was granted or refused. Fails when no copy could be started.
Status RelaunchWithDiskRights(const ProgramOptions& options);

// Whether this system has the means for RelaunchWithDiskRights (on Linux: pkexec). When it
// has not, the user is told how to get rights instead of being offered a start that fails.
bool CanRelaunchWithDiskRights();

}  // namespace orvane
