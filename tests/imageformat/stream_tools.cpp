/*
 * Runs shell commands over test data and keeps their output for later processes. A hash of the
 * command and the data names the cache entry, and on a hit the stored bytes are returned without
 * running anything. On a miss the input goes to the process's scratch directory, the command runs
 * on it, and its output is read back before it is renamed into the cache.
 */
#include "tests/imageformat/stream_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orvane::testing {

namespace fs = std::filesystem;

namespace {

// Takes the running hash so that calls chain: the second call continues from the first one's
// result.
uint64_t Fnv1a(uint64_t hash, const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
  return hash;
}

bool WriteWhole(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool ReadWhole(const fs::path& path, Bytes* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The search resumes after the inserted text, so a replacement that contains `what` cannot loop
// forever.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

}  // namespace


std::string ScratchDirectory() {
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "orvane-streams-XXXXXX").string();
    // mkdtemp fills in the X's in place, so `pattern` then holds the real directory name.
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    std::atexit([] { std::error_code ignored; fs::remove_all(ScratchDirectory(), ignored); });
    return pattern;
  }();
  return dir;
}

Bytes MadeBy(const std::string& command, const Bytes& data) {
  uint64_t key = Fnv1a(0xCBF29CE484222325ull, command.data(), command.size());
  key = Fnv1a(key, data.data(), data.size());
  const fs::path cache = fs::temp_directory_path() / "orvane-stream-fixtures";
  std::error_code ignored;
  fs::create_directories(cache, ignored);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(key));
  Bytes made;
  if (ReadWhole(cache / name, &made)) return made;

  // Made in this process's directory, then renamed into the cache whole.
  const fs::path in = fs::path(ScratchDirectory()) / "tool-in";
  const fs::path out = fs::path(ScratchDirectory()) / "tool-out";
  if (!WriteWhole(in, data)) {
    ADD_FAILURE() << "cannot write " << in;
    return {};
  }
  const std::string line = Replaced(Replaced(command, "{in}", in.string()), "{out}", out.string());
  if (std::system(line.c_str()) != 0 || !ReadWhole(out, &made)) {
    ADD_FAILURE() << "the command failed: " << line;
    return {};
  }
  // The process id keeps apart two processes making the same entry, and the last rename, within
  // one directory, shows the file under its final name only when whole. Errors are ignored because
  // `made` already holds the result.
  const fs::path part = cache / (std::string(name) + "." + std::to_string(::getpid()));
  fs::rename(out, part, ignored);
  fs::rename(part, cache / name, ignored);
  return made;
}

}  // namespace orvane::testing
