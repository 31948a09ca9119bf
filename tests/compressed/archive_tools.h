// Checks an archive with the tools other people wrote: Info-ZIP unzip, Python's zipfile,
// 7-Zip and bsdtar (libarchive). Each must test it as good and extract exactly `expected`.
#pragma once

#include <string>

namespace orvane::testing {

// Runs `command` with /bin/sh; returns its exit status and, in *output, its stdout+stderr.
int Shell(const std::string& command, std::string* output = nullptr);
// Quotes a path for the shell.
std::string Quoted(const std::string& path);

void ExpectToolsExtract(const std::string& archive, const std::string& entry_name,
                        const std::string& expected, const std::string& scratch_folder);

}  // namespace orvane::testing
