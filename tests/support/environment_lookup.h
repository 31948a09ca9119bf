// An environment for the code that reads one through a lookup (as getenv would), given as a
// map: a name that is not in it is unset.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace orvane::testing {

using Environment = std::map<std::string, std::string>;

// The lookup of `environment`, which must outlive it.
inline std::function<const char*(const char*)> LookUpIn(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

}  // namespace orvane::testing
