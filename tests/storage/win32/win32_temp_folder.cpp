/*
 * Gives a test a folder of its own under the system's temporary folder and removes the whole tree
 * when the object goes. The folder's path is kept twice: in UTF-8 for the code under test, and
 * wide for the calls made here, so a test can check a file's real name by a route that passes no
 * ANSI call. Failures to write a file or make a folder are thrown, while a failed removal is
 * ignored.
 */
#include "tests/storage/win32/win32_temp_folder.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace orvane::testing {

namespace {

const char* U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

const std::vector<FolderName>& TestFolderNames() {
  static const std::vector<FolderName> names = {
      {"plain", L"plain"},
      {U8(u8"カード画像"), L"カード画像"},
      {U8(u8"Café Ñandú à l'été"), L"Café Ñandú à l'été"},
      {U8(u8"Ölçüm – データ"), L"Ölçüm – データ"},
  };
  return names;
}

void WriteWideFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write a test file");
}

std::vector<uint8_t> ReadWideFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  // A file that cannot be opened reads as an empty vector, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TempFolder::TempFolder() {
  namespace fs = std::filesystem;
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("orvane-test-" + std::to_string(random()));
    std::error_code error;
    // A name already taken returns false without an error, so the loop draws another.
    if (fs::create_directory(candidate, error)) {
      const std::u8string utf8 = candidate.u8string();
      path_.assign(utf8.begin(), utf8.end());
      wide_path_ = candidate.wstring();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(wide_path_), ignored);
}

std::string TempFolder::Subfolder(const FolderName& name, std::wstring* wide_path) const {
  const std::wstring wide = wide_path_ + L"\\" + name.wide;
  // The call also fails when the folder exists, so one TempFolder can make each name just once.
  if (!CreateDirectoryW(wide.c_str(), nullptr)) {
    throw std::runtime_error("cannot make the folder " + std::string(name.utf8));
  }
  if (wide_path) *wide_path = wide;
  return path_ + "\\" + name.utf8;
}

}  // namespace orvane::testing
