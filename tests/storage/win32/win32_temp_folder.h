// A fresh folder under the system's temporary folder for one test, removed with its files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::testing {

// A folder name as the program holds it (UTF-8) and as the system's wide calls spell it.
struct FolderName {
  const char* utf8;
  const wchar_t* wide;
};

// Test names show the folder name.
inline void PrintTo(const FolderName& name, std::ostream* out) { *out << name.utf8; }

// A plain name, which shows that a test itself works, then names users give folders that an
// ANSI call would turn into other names: Japanese, accented, both.
const std::vector<FolderName>& TestFolderNames();

// The test's own access to a file by its wide name, apart from the code under test.
void WriteWideFile(const std::wstring& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadWideFile(const std::wstring& path);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

  // Makes the subfolder `name` through the wide call, as Explorer would, and returns its
  // path in UTF-8; the wide path of the same folder in *wide_path when asked.
  std::string Subfolder(const FolderName& name, std::wstring* wide_path = nullptr) const;

 private:
  std::string path_;
  std::wstring wide_path_;
};

}  // namespace orvane::testing
