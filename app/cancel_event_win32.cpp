#include "app/cancel_event_win32.h"

#include <windows.h>

#include "engine/transfer_state.h"

namespace orvane {
namespace {

// Lives until the process ends, as the program's cancel event does.
HANDLE g_named_event = nullptr;

void MirrorCancelEvent(bool signalled) {
  if (signalled) {
    SetEvent(g_named_event);
  } else {
    ResetEvent(g_named_event);
  }
}

}  // namespace

void PublishCancelEvent() {
  g_named_event = CreateEventA(nullptr, TRUE, FALSE, "Event_Kestrel");
  if (!g_named_event) return;
  // An event of that name that already existed starts not signalled too.
  ResetEvent(g_named_event);
  CancelEvent.SetMirror(MirrorCancelEvent);
}

}  // namespace orvane
