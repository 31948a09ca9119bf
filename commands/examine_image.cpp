#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "imageformat/image_probe.h"
#include "resources/strings/string_table.h"

namespace orvane {

StepResult ExamineImage(const std::string& image_path, bool* compressed) {
  ZipRecord record{};
  uint64_t offset = 0;
  if (ProbeImageFile(Storage(), image_path, &record, &offset)) {
    *compressed = true;
    ImageSize = record.uncompressed_size;
    CompressedSize = record.compressed_size;
    CompressedOffset = offset;
    return StepOk();
  }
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
