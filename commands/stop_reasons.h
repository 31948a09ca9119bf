// The lines that say why a command stopped where no system call failed: the numbers that
// did not fit, and what the user can do about them. Each is one line in the current
// language, shown under the command's own message (StepRefused).
#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// How the user of this front end asks for the whole card and for a size: the window's
// start-up argument ("MODE=ALL", "SIZE=", the default) or the command line's options. Set
// once at start-up, before any command runs.
void SetModeSpelling(const char* whole_card, const char* size);

// Why a planned size of `planned` bytes does not fit a drive of `drive_size` bytes: with
// SIZE= the size given was too large; otherwise the card is smaller than the default size
// for its kind, and MODE=ALL copies the whole card.
std::string PlanTooLargeReason(uint32_t startup_mode, uint64_t planned, uint64_t drive_size);

// Why an image of `image_size` bytes cannot go onto a drive of `drive_size` bytes.
std::string ImageAboveCardReason(uint64_t image_size, uint64_t drive_size);

// Why the image file's folder is too small: its free bytes and the card's.
std::string FreeSpaceReason(uint64_t free_bytes, uint64_t drive_size);

}  // namespace orvane
