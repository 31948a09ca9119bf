// Sets up the storage system of the run: simulated cards when asked for (--simulate,
// --demo), else the machine's own disks, which need administrator (root) rights.
#pragma once

#include <functional>
#include <string>

#include "app/program_options.h"

namespace orvane {

// Opens and installs (SetStorage) the storage system for `options`; it lives until the
// process ends. False ends the program: the user has been told why, or a copy with
// administrator rights has been started after `release_marker` gave up this copy's marker.
bool SetUpStorage(const ProgramOptions& options, const std::function<void()>& release_marker);

// The per-user folder of the demo cards.
std::string DemoFolder();

}  // namespace orvane
