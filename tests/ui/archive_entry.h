// The one entry of a compressed image, read by a ZIP reader that is not this program's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

// The bytes of the archive's only entry; a test failure (and no bytes) when the archive
// cannot be read or holds another number of entries.
std::vector<uint8_t> UnzipOnlyEntry(const std::string& archive);

}  // namespace orvane::testing
