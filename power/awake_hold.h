// Keeps the machine from suspending or hibernating while an operation moves data: a card
// half written when the machine sleeps is a card that must be written again, and a backup
// cut short by sleep is lost time. The hold is one object that lives as long as what it
// protects; destroying it lets the machine sleep again, and a process that dies takes its
// hold with it (the system forgets it then).
//
// One backend per platform, chosen by CMake:
//  - awake_hold_logind.cpp: logind's Inhibit ("sleep:idle", mode "block") over the system
//    bus; the hold is the descriptor logind hands back.
//  - awake_hold_win32.cpp: SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) on the
//    calling thread, cleared when the hold ends.
//  - awake_hold_none.cpp: holds nothing, where the platform offers no such service to build on.
//
// Taking a hold never fails and never says anything: where there is no system bus, no logind,
// or the system refuses, the operation simply runs without one (held() is false). Taking it
// waits at most AwakeHoldTimeoutMs for the system's answer, never longer.
#pragma once

#include <memory>
#include <string>

namespace orvane {

// The longest a hold waits for the system to grant it, in milliseconds.
inline constexpr int AwakeHoldTimeoutMs = 1500;

// The name the system shows (e.g. `systemd-inhibit --list`) as the holder.
inline constexpr char AwakeHoldWho[] = "Orvane Backup & Recovery";

class AwakeHold {
 public:
  // Asks the system to stay awake; `why` says what runs (e.g. "Copying a card into an image").
  // Constructed and destroyed on the same thread: on Windows the state is the thread's.
  explicit AwakeHold(const std::string& why);
  ~AwakeHold();
  AwakeHold(const AwakeHold&) = delete;
  AwakeHold& operator=(const AwakeHold&) = delete;

  // True when the system granted the hold.
  bool held() const { return held_ != nullptr; }

 private:
  struct Held;  // what the backend keeps while the hold lasts
  std::unique_ptr<Held> held_;
};

}  // namespace orvane
