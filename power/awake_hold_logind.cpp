// Linux: logind's Inhibit over the system bus (sd-bus). logind answers with a descriptor; as
// long as any copy of it is open, the machine does not suspend, hibernate or take its idle
// action, and closing it (or the process dying) ends the hold.
//
// The call is made asynchronously and driven here against one deadline, so that no part of
// it (connecting, the bus's authentication and greeting, logind's answer) can hold up the
// start of an operation for longer than AwakeHoldTimeoutMs. Where the bus's socket does not
// exist, sd_bus_open_system fails at once and nothing is waited for.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "power/awake_hold.h"

namespace orvane {

namespace {

// "sleep": suspend and hibernation; "idle": the idle action a machine may be set to take.
// "block": they wait until the hold ends (a "delay" hold would only postpone them).
constexpr char kInhibitWhat[] = "sleep:idle";
constexpr char kInhibitMode[] = "block";

struct InhibitCall {
  bool answered = false;
  int fd = -1;  // this process's own copy of logind's descriptor, once granted
};

int OnInhibitReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* call = static_cast<InhibitCall*>(userdata);
  call->answered = true;
  // An error (no logind, refused, the bus gone) leaves the operation without a hold.
  if (sd_bus_message_is_method_error(reply, nullptr)) return 0;
  int fd = -1;
  if (sd_bus_message_read(reply, "h", &fd) < 0) return 0;
  // The descriptor belongs to the message, which is freed when this call returns.
  call->fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return 0;
}

// The descriptor that holds logind's inhibitor, or -1 where there is none to be had.
int InhibitSleep(const std::string& why) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(AwakeHoldTimeoutMs);

  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return -1;
  sd_bus_set_method_call_timeout(bus, uint64_t{AwakeHoldTimeoutMs} * 1000);

  InhibitCall call;
  sd_bus_slot* slot = nullptr;
  int r = sd_bus_call_method_async(bus, &slot, "org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "Inhibit", OnInhibitReply,
                                   &call, "ssss", kInhibitWhat, AwakeHoldWho, why.c_str(),
                                   kInhibitMode);
  while (r >= 0 && !call.answered) {
    r = sd_bus_process(bus, nullptr);
    if (r != 0) continue;  // something was done (look again), or the bus failed (r < 0)
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    r = sd_bus_wait(bus, static_cast<uint64_t>(left.count()));
  }
  // Dropping the slot forgets a call still unanswered; closing without a flush never waits.
  sd_bus_slot_unref(slot);
  sd_bus_close(bus);
  sd_bus_unref(bus);
  return call.fd;
}

}  // namespace

struct AwakeHold::Held {
  int fd;
};

AwakeHold::AwakeHold(const std::string& why) {
  const int fd = InhibitSleep(why);
  if (fd >= 0) held_ = std::make_unique<Held>(Held{fd});
}

AwakeHold::~AwakeHold() {
  if (held_) close(held_->fd);
}

}  // namespace orvane
