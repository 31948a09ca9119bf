// JSON on the command line's output: one value as one line, always valid UTF-8, so that any
// JSON reader takes it whatever bytes a disk's model or a volume's label holds.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace orvane::cli {

// `value` as compact JSON on one line; bytes that are not UTF-8 become U+FFFD.
std::string JsonText(const nlohmann::json& value);

}  // namespace orvane::cli
