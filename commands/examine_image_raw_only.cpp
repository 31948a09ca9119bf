#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane {

// Builds without the image format recognise raw images only.
StepResult ExamineImage(const std::string& image_path, bool* compressed) {
  *compressed = false;
  uint64_t length = 0;
  Status s = Storage().FileLength(image_path, &length);
  if (!s.ok()) return StepStopped(IDS_FILE_NOT_FOUND, BoxKind::Failure, false, StepFailure::Failed, s);
  ImageSize = length;
  CompressedSize = 0;
  CompressedOffset = 0;
  return StepOk();
}

}  // namespace orvane
