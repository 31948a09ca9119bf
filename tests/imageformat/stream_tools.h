// Compressed files made by the real tools (xz, zstd, bzip2) for the tests of the stream
// formats, run through the Unix shell. A file is made once and kept in a cache directory
// under the system's temporary directory, named after what made it, so that the many test
// processes of a suite share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

using Bytes = std::vector<uint8_t>;

// `data` passed through `command`, a shell command line in which {in} stands for a file
// holding `data` and {out} for the file the command writes (as "xz -T1 -c {in} > {out}").
// Fails the calling test (ADD_FAILURE) and gives an empty result when the command fails.
Bytes MadeBy(const std::string& command, const Bytes& data);

// Where the tests write their own files: a directory of this process, removed at exit.
std::string ScratchDirectory();

}  // namespace orvane::testing
