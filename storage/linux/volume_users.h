// The running programs that keep a file system busy, found under /proc: a process uses the
// file system of device major:minor when its current or root directory, its program, one
// of its open files or one of its mapped files lies there. What fuser -m reports, without
// the program. Processes that vanish or cannot be read while the folder is walked are
// passed over.
#pragma once

#include <string>
#include <vector>

#include "storage/linux/block_topology.h"
#include "storage/storage_device.h"

namespace orvane {

// Every process under `proc_root` ("/proc") that uses device `device`, in pid order, with
// its name from /proc/PID/comm.
std::vector<VolumeUser> ProcessesUsingDevice(const std::string& proc_root, DeviceNumber device);

}  // namespace orvane
