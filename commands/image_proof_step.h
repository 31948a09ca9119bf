// The check a recovery and a verification make of the SHA-256 file beside the image before
// anything is written: a file that is there but cannot be read, or has no line for the
// image, refuses the command (422 with the reason), since a proof that cannot be checked
// must not be passed over. Without such a file, or with a line for the image, the command
// goes on; the worker compares the digest while it reads the image (engine/image_proof.h).
#pragma once

#include <string>

#include "commands/step_result.h"

namespace orvane {

StepResult CheckImageChecksumFile(const std::string& image_path);

}  // namespace orvane
