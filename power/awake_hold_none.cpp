// A platform without a service to keep the machine awake: the hold holds nothing.
#include "power/awake_hold.h"

namespace orvane {

struct AwakeHold::Held {};

AwakeHold::AwakeHold(const std::string&) {}

AwakeHold::~AwakeHold() = default;

}  // namespace orvane
