// Python's zipfile unpacks the entry.
#include <gtest/gtest.h>

#include <cstdio>

#include "ui/archive_entry.h"

namespace orvane::testing {

std::vector<uint8_t> UnzipOnlyEntry(const std::string& archive) {
  // The assert makes Python exit with an error on any other entry count, and the entry is read
  // whole before output starts, so such an archive yields no bytes.
  const std::string command =
      "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "assert len(z.namelist()) == 1; sys.stdout.buffer.write(z.read(z.namelist()[0]))' '" +
      archive + "'";
  std::vector<uint8_t> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  // Reading to end of file comes first, so the child can finish writing.
  EXPECT_EQ(::pclose(pipe), 0) << "zipfile refused " << archive;
  return out;
}

}  // namespace orvane::testing
