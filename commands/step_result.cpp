/*
 * Builds the answers that the command steps return and sorts system errors into the categories
 * front ends act on. StepStopped and StepRefused both end in StepStoppedWithText, which fills the
 * result.
 */
#include "commands/step_result.h"

#include <cerrno>
#include <utility>

#include "resources/strings/string_table.h"

namespace orvane {

StepResult StepOk() { return StepResult(); }

StepResult StepStopped(int id, BoxKind box, bool window_busy, StepFailure failure, Status why) {
  return StepStoppedWithText(id, LoadText(id), box, window_busy, failure, std::move(why));
}

StepResult StepStoppedWithText(int id, std::string text, BoxKind box, bool window_busy,
                               StepFailure failure, Status why) {
  StepResult result;
  result.string_id = id;
  result.box = box;
  result.window_busy = window_busy;
  result.failure = failure;
  // The program's message first; the system's reason, where there is one, under it.
  result.text = why.ok() ? std::move(text) : TextWithReason(text, why.message());
  // Moved last, because the text above still needs its message.
  result.why = std::move(why);
  return result;
}

StepResult StepRefused(int id, std::string text, BoxKind box, bool window_busy,
                       const std::string& reason) {
  // An empty reason adds no blank line either.
  if (!reason.empty()) text += "\n\n" + reason;
  return StepStoppedWithText(id, std::move(text), box, window_busy, StepFailure::Refused);
}

const char* BoxCaption(BoxKind box) { return box == BoxKind::Failure ? "Error" : "Message"; }

StepFailure FailureOfOpen(const Status& why) {
  // Codes are compared as errno values, so an error that carries another system's code normally
  // ends up as Failed.
  switch (why.code()) {
    case EACCES:
    case EPERM:
    case EROFS:
      return StepFailure::NoAccess;
    case EBUSY:
      return StepFailure::InUse;
    default:
      return StepFailure::Failed;
  }
}

bool IsVolumeFull(const Status& why) { return why.code() == ENOSPC || why.code() == EFBIG; }

}  // namespace orvane
