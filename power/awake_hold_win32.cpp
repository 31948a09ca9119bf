// Windows: the thread that holds asks the system to stay out of sleep for as long as the
// hold lasts (ES_CONTINUOUS keeps the request until it is replaced); the end puts the thread
// back to asking nothing. Windows forgets the request when the thread or process ends.
#include <windows.h>

#include "power/awake_hold.h"

namespace orvane {

struct AwakeHold::Held {};

AwakeHold::AwakeHold(const std::string&) {
  // Zero is the call's failure; the operation then runs without the hold.
  if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) {
    held_ = std::make_unique<Held>();
  }
}

AwakeHold::~AwakeHold() {
  if (held_) SetThreadExecutionState(ES_CONTINUOUS);
}

}  // namespace orvane
