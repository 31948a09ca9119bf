/*
 * Runs several archive tools through the shell on one archive and turns each exit status into a
 * non-fatal expectation, so one tool's failure doesn't stop the rest. Extracted bytes are streamed
 * into a comparison with the expected file, not unpacked to disk.
 */
#include "tests/compressed/archive_tools.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "tests/compressed/compressed_support.h"

namespace orvane::testing {

int Shell(const std::string& command, std::string* output) {
  // In a pipeline the appended redirection binds to the last command only, so `unzip -p ... | cmp`
  // captures cmp's errors, not unzip's.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> chunk;
  std::string text;
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) text.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  // A pipeline reports its last command's status, here cmp's; a shell ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& path) {
  std::string q = "'";
  // Closes the quotes, adds an escaped quote and reopens them: a'b becomes 'a'\''b'.
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void ExpectToolsExtract(const std::string& archive, const std::string& entry_name,
                        const std::string& expected, const std::string& scratch_folder) {
  const std::string a = Quoted(archive), e = Quoted(expected);
  std::string out;

  EXPECT_EQ(Shell("unzip -t -qq " + a, &out), 0) << "unzip -t: " << out;
  EXPECT_EQ(Shell("unzip -p " + a + " | cmp - " + e, &out), 0) << "unzip -p: " << out;

  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.namelist() == [sys.argv[2]], z.namelist()\n"
      "assert z.testzip() is None\n"
      "with z.open(sys.argv[2]) as f, open(sys.argv[3], 'rb') as g:\n"
      "    while True:\n"
      "        a, b = f.read(1 << 22), g.read(1 << 22)\n"
      "        assert a == b, 'extracted bytes differ'\n"
      "        if not a: break\n";
  EXPECT_EQ(Shell("python3 -c " + Quoted(script) + " " + a + " " + Quoted(entry_name) + " " + e, &out), 0)
      << "python zipfile: " << out;

  EXPECT_EQ(Shell("7z t " + a, &out), 0) << "7z t: " << out;
  EXPECT_EQ(Shell("7z x -so " + a + " 2>/dev/null | cmp - " + e, &out), 0) << "7z x: " << out;

  EXPECT_EQ(Shell("bsdtar -tf " + a, &out), 0) << "bsdtar -t: " << out;
  EXPECT_EQ(out, entry_name + "\n");
  // Both paths must be absolute, since cd changes what relative ones mean.
  EXPECT_EQ(Shell("cd " + Quoted(scratch_folder) + " && bsdtar -xOf " + a + " | cmp - " + e, &out), 0)
      << "bsdtar -x: " << out;
}

}  // namespace orvane::testing
