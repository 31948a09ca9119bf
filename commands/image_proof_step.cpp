/*
 * Turns the outcome of reading the digest recorded for an image into a step result: any failing
 * status refuses the command, with the status message put into the text.
 */
#include "commands/image_proof_step.h"

#include "engine/image_checksum.h"
#include "resources/strings/string_table.h"

namespace orvane {

StepResult CheckImageChecksumFile(const std::string& image_path) {
  // Filled but not used further: only whether the digest could be read counts here.
  RecordedDigest recorded;
  const Status s = ReadRecordedDigest(image_path, &recorded);
  if (s.ok()) return StepOk();
  return StepStoppedWithText(IDS_CHECKSUM_UNCHECKABLE,
                             FormatText(LoadText(IDS_CHECKSUM_UNCHECKABLE).c_str(), s.message().c_str()),
                             BoxKind::Failure, false, StepFailure::Refused);
}

}  // namespace orvane
