// The named manual-reset event "Event_Kestrel", kept in the state of the program's cancel
// event, for programs that wait on it.
#pragma once

namespace orvane {

// Creates (or opens) the event, not signalled, and mirrors CancelEvent into it from now on.
// The cancel flag works without it: a failure only leaves the name unavailable.
void PublishCancelEvent();

}  // namespace orvane
