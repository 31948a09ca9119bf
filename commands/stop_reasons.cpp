/*
 * Formats the figures behind a size refusal into one line, using the mode spellings that the front
 * end sets.
 */
#include "commands/stop_reasons.h"

#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane {

namespace {
const char* g_whole_card = "MODE=ALL";
const char* g_size = "SIZE=";
}  // namespace

void SetModeSpelling(const char* whole_card, const char* size) {
  // Keeps the pointers and does not copy the text, so both strings must outlive every later
  // PlanTooLargeReason call.
  g_whole_card = whole_card;
  g_size = size;
}

std::string PlanTooLargeReason(uint32_t startup_mode, uint64_t planned, uint64_t drive_size) {
  if (startup_mode == StartupModeSize) {
    return FormatText(LoadText(IDS_REASON_SIZE_ABOVE_CARD).c_str(), g_size,
                      GroupedNumber(planned).c_str(), GroupedNumber(drive_size).c_str());
  }
  // The figures swap places here: for 8,000 planned bytes on a drive of 4,000, the SIZE= text
  // receives 8,000 then 4,000, this one 4,000 then 8,000.
  return FormatText(LoadText(IDS_REASON_CARD_BELOW_DEFAULT).c_str(),
                    GroupedNumber(drive_size).c_str(), GroupedNumber(planned).c_str(),
                    g_whole_card);
}

std::string ImageAboveCardReason(uint64_t image_size, uint64_t drive_size) {
  return FormatText(LoadText(IDS_REASON_IMAGE_ABOVE_CARD).c_str(), GroupedNumber(image_size).c_str(),
                    GroupedNumber(drive_size).c_str());
}

std::string FreeSpaceReason(uint64_t free_bytes, uint64_t drive_size) {
  return FormatText(LoadText(IDS_REASON_FREE_SPACE).c_str(), GroupedNumber(free_bytes).c_str(),
                    GroupedNumber(drive_size).c_str());
}

}  // namespace orvane
