// What the last box of a successful operation says happened, so that a technician can note
// it without looking elsewhere: the image, the range copied and its bytes, the SHA-256
// proof, whether every block was read back and compared, and then the final notice (110)
// with the time the copy took. Read after the end (AwaitBackupEnd, AwaitRecoveryEnd).
#pragma once

#include <string>

namespace orvane {

std::string BackupOutcomeText();
// With what part of the card a short image covers (ImageCoverageText) where it does not
// cover it all.
std::string RecoveryOutcomeText();

}  // namespace orvane
