/*
 * Builds the closing text of a successful backup or recovery from the transfer state: a heading,
 * one line per fact, a blank line and the final notice. Nothing is passed in, so both functions
 * must run before another operation changes that state.
 */
#include "commands/outcome_text.h"

#include "commands/copied_range.h"
#include "commands/operation_end.h"
#include "commands/recovery_steps.h"
#include "engine/transfer_state.h"
#include "resources/strings/string_table.h"

namespace orvane {

namespace {

// The value goes into the loaded text's placeholder; the newline is added here so that callers can
// leave out whole lines.
std::string Line(int id, const std::string& value) {
  return FormatText(LoadText(id).c_str(), value.c_str()) + "\n";
}

std::string ReadBackLine() {
  return LoadText(VerifyEnabled.load() != 0 ? IDS_RESULT_READ_BACK : IDS_RESULT_NOT_READ_BACK) +
         "\n";
}

}  // namespace

std::string BackupOutcomeText() {
  std::string text = LoadText(IDS_BACKUP_COMPLETE) + "\n\n";
  text += Line(IDS_RESULT_IMAGE, ImagePath);
  text += Line(IDS_COPIED_RANGE, BackupRangeText());
  text += Line(IDS_RESULT_BYTES, GroupedNumber(BackupSize.load()));
  // Without a digest a backup leaves the line out, whereas a recovery says that there was no
  // proof.
  if (!ImageDigest.empty()) text += Line(IDS_RESULT_SHA256, ImageDigest);
  text += ReadBackLine();
  return text + "\n" + FinalNoticeText();
}

std::string RecoveryOutcomeText() {
  std::string text = LoadText(IDS_RECOVERY_COMPLETE) + "\n\n";
  text += Line(IDS_RESULT_IMAGE, ImagePath);
  text += Line(IDS_WRITTEN_RANGE, RecoveryRangeText());
  text += Line(IDS_RESULT_BYTES, GroupedNumber(ImageSize.load()));
  text += ImageDigest.empty() ? LoadText(IDS_RESULT_NO_PROOF) + "\n"
                              : Line(IDS_RESULT_PROOF_MATCHED, ImageDigest);
  text += ReadBackLine();
  const std::string coverage = ImageCoverageText();
  if (!coverage.empty()) text += coverage + "\n";
  return text + "\n" + FinalNoticeText();
}

}  // namespace orvane
