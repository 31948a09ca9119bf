/*
 * Tries random names until one creates a new folder, keeps that path, and deletes the whole tree
 * in the destructor.
 */
#include "tests/win32/win32_temp_folder.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace orvane::testing {

TempFolder::TempFolder() {
  namespace fs = std::filesystem;
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("orvane-test-" + std::to_string(random()));
    std::error_code error;
    // Also false when the name already exists, so a folder this object did not make is never
    // adopted and later deleted.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvane::testing
