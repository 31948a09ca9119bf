// Linux: logind's Inhibit over the system bus (sd-bus). logind answers with a descriptor; as
// long as any copy of it is open, the machine does not suspend, hibernate or take its idle
// action, and closing it (or the process dying) ends the hold.
//
// The call is made asynchronously and driven here against one deadline, so that no part of
// it (connecting, the bus's authentication and greeting, logind's answer) can hold up the
// start of an operation for longer than AwakeHoldTimeoutMs. Where the bus's socket does not
// exist, nothing is loaded and nothing is waited for.
//
// libsystemd (with the libraries it pulls in) is loaded only when a hold is taken, not at
// every start of the program: a list or a dry run never needs it. A system without it runs
// without a hold, as without a bus.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "power/awake_hold.h"

namespace orvane {

namespace {

// "sleep": suspend and hibernation; "idle": the idle action a machine may be set to take.
// "block": they wait until the hold ends (a "delay" hold would only postpone them).
constexpr char kInhibitWhat[] = "sleep:idle";
constexpr char kInhibitMode[] = "block";

// The sd-bus calls this backend makes, looked up in libsystemd once it is first needed.
struct SdBus {
  bool loaded = false;
  decltype(&sd_bus_open_system) open_system = nullptr;
  decltype(&sd_bus_set_method_call_timeout) set_method_call_timeout = nullptr;
  decltype(&sd_bus_call_method_async) call_method_async = nullptr;
  decltype(&sd_bus_process) process = nullptr;
  decltype(&sd_bus_wait) wait = nullptr;
  decltype(&sd_bus_slot_unref) slot_unref = nullptr;
  decltype(&sd_bus_close) close = nullptr;
  decltype(&sd_bus_unref) unref = nullptr;
  decltype(&sd_bus_message_is_method_error) message_is_method_error = nullptr;
  decltype(&sd_bus_message_read) message_read = nullptr;
};

template <typename Function>
bool Find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

SdBus LoadSdBus() {
  SdBus bus;
  // Kept loaded for the rest of the process: later holds use it again.
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return bus;
  bus.loaded = Find(library, "sd_bus_open_system", &bus.open_system) &&
               Find(library, "sd_bus_set_method_call_timeout", &bus.set_method_call_timeout) &&
               Find(library, "sd_bus_call_method_async", &bus.call_method_async) &&
               Find(library, "sd_bus_process", &bus.process) &&
               Find(library, "sd_bus_wait", &bus.wait) &&
               Find(library, "sd_bus_slot_unref", &bus.slot_unref) &&
               Find(library, "sd_bus_close", &bus.close) &&
               Find(library, "sd_bus_unref", &bus.unref) &&
               Find(library, "sd_bus_message_is_method_error", &bus.message_is_method_error) &&
               Find(library, "sd_bus_message_read", &bus.message_read);
  return bus;
}

// Loaded by the first hold of the process; a static's start is safe from any thread.
const SdBus& Bus() {
  static const SdBus bus = LoadSdBus();
  return bus;
}

// sd-bus's own rule for the system bus: the address in DBUS_SYSTEM_BUS_ADDRESS, else this
// socket. Without either there is no bus to ask, and the library is not even loaded.
bool SystemBusMayBeThere() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (address && *address) return true;
  struct stat st;
  return ::stat("/run/dbus/system_bus_socket", &st) == 0;
}

struct InhibitCall {
  bool answered = false;
  int fd = -1;  // this process's own copy of logind's descriptor, once granted
};

int OnInhibitReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* call = static_cast<InhibitCall*>(userdata);
  call->answered = true;
  // An error (no logind, refused, the bus gone) leaves the operation without a hold.
  if (Bus().message_is_method_error(reply, nullptr)) return 0;
  int fd = -1;
  if (Bus().message_read(reply, "h", &fd) < 0) return 0;
  // The descriptor belongs to the message, which is freed when this call returns.
  call->fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return 0;
}

// The descriptor that holds logind's inhibitor, or -1 where there is none to be had.
int InhibitSleep(const std::string& why) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(AwakeHoldTimeoutMs);

  if (!SystemBusMayBeThere()) return -1;
  const SdBus& sd = Bus();
  if (!sd.loaded) return -1;
  sd_bus* bus = nullptr;
  if (sd.open_system(&bus) < 0) return -1;
  sd.set_method_call_timeout(bus, uint64_t{AwakeHoldTimeoutMs} * 1000);

  InhibitCall call;
  sd_bus_slot* slot = nullptr;
  int r = sd.call_method_async(bus, &slot, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", OnInhibitReply, &call,
                               "ssss", kInhibitWhat, AwakeHoldWho, why.c_str(), kInhibitMode);
  while (r >= 0 && !call.answered) {
    r = sd.process(bus, nullptr);
    if (r != 0) continue;  // something was done (look again), or the bus failed (r < 0)
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    r = sd.wait(bus, static_cast<uint64_t>(left.count()));
  }
  // Dropping the slot forgets a call still unanswered; closing without a flush never waits.
  sd.slot_unref(slot);
  sd.close(bus);
  sd.unref(bus);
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
