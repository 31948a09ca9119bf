// Checks an archive with the tools other people wrote: Info-ZIP unzip, Python's zipfile,
// 7-Zip and bsdtar (libarchive). Each must test it as good and extract exactly `expected`.
#pragma once

#include <string>

namespace orvane::testing {

void ExpectToolsExtract(const std::string& archive, const std::string& entry_name,
                        const std::string& expected, const std::string& scratch_folder);

}  // namespace orvane::testing
