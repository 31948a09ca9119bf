// What one step of a backup or recovery command answers: success, or the text that the
// window shows in its box (and the command line prints on standard error), the kind of
// box, and whether the window stays in its running look afterwards.
#pragma once

#include <string>

#include "stream/status.h"

namespace orvane {

enum class BoxKind {
  None,
  Failure,  // caption "Error", error icon
  Notice,   // caption "Message", information icon, OK
};

// Why a step stopped the command, for front ends that answer with a code.
enum class StepFailure {
  None,
  Refused,   // a check refused the input before anything was written
  NoAccess,  // no rights to open the disk or volume
  InUse,     // the disk or its volume is held by someone else
  Failed,    // anything else that went wrong
};

struct StepResult {
  int string_id = 0;  // 0: the step succeeded
  BoxKind box = BoxKind::None;
  bool window_busy = false;  // the window keeps its running look after this failure
  StepFailure failure = StepFailure::None;
  // The message in the current language, placeholders filled, then (after a blank line)
  // the system's reason `why` where there is one: what a box shows and a command line prints.
  std::string text;
  Status why;  // the system's own reason, where there is one

  bool ok() const { return string_id == 0; }
};

StepResult StepOk();
// Loads string `id` into the result's text.
StepResult StepStopped(int id, BoxKind box, bool window_busy, StepFailure failure,
                       Status why = Status());
// The same with a text already formatted (a string with placeholders).
StepResult StepStoppedWithText(int id, std::string text, BoxKind box, bool window_busy,
                               StepFailure failure, Status why = Status());
// A check that refused the input before anything was written: the box of `id` (its text
// already formatted in `text`), then a blank line and `reason`, one line in the current
// language saying why and, where it helps, what to do.
StepResult StepRefused(int id, std::string text, BoxKind box, bool window_busy,
                       const std::string& reason);

// "Error" or "Message".
const char* BoxCaption(BoxKind box);

// The failure category of a system call that could not open or lock a device: rights,
// a holder, or anything else.
StepFailure FailureOfOpen(const Status& why);

// Whether a failed write found its volume full (no space left, or the file at the largest
// size the file system allows): the errno values the POSIX backends and the simulated
// storage answer with. A Win32 error keeps its own code and counts as another failure.
bool IsVolumeFull(const Status& why);

}  // namespace orvane
