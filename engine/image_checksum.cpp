#include "engine/image_checksum.h"

#include <cctype>
#include <memory>

#include "engine/side_file.h"
#include "engine/transfer_state.h"
#include "stream/exact_io.h"

namespace orvane {

namespace {

// A checksum file lists a few files at most; anything larger is not one.
constexpr uint32_t kLargestChecksumFile = 64 * 1024;

bool IsHexDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string ChecksumFilePath(const std::string& image_path) { return image_path + ".sha256"; }

std::string ChecksumFileName(const std::string& image_path) {
  const size_t cut = image_path.find_last_of("/\\:");
  return cut == std::string::npos ? image_path : image_path.substr(cut + 1);
}

std::string ChecksumFileText(const std::string& digest_hex, const std::string& image_path) {
  return digest_hex + "  " + ChecksumFileName(image_path) + "\n";
}

Status FindRecordedDigest(const std::string& text, const std::string& name, std::string* hex) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "<digest>  <name>" (text mode) or "<digest> *<name>" (binary mode).
    if (line.size() < 66 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) continue;
    if (line.substr(66) != name) continue;
    const std::string digest = line.substr(0, 64);
    if (!IsHexDigest(digest)) {
      return Status::Error("its line for " + name + " holds no SHA-256 digest");
    }
    *hex = Lower(digest);
    return Status::Ok();
  }
  return Status::Error("it has no line for " + name);
}

Status ReadRecordedDigest(const std::string& image_path, RecordedDigest* recorded) {
  *recorded = RecordedDigest();
  const std::string path = ChecksumFilePath(image_path);
  if (!Storage().FileExists(path)) return Status::Ok();
  recorded->present = true;
  const std::string where = "the SHA-256 file " + path + " cannot be checked: ";
  std::unique_ptr<ByteStream> file;
  Status s = Storage().OpenImageFile(path, FileMode::OpenExistingRead, &file);
  if (!s.ok()) return Status::Error(where + s.message());
  std::string text(kLargestChecksumFile + 1, '\0');
  uint32_t got = 0;
  s = ReadUpTo(*file, reinterpret_cast<uint8_t*>(text.data()), kLargestChecksumFile + 1, &got);
  file->Close();
  if (!s.ok()) return Status::Error(where + s.message());
  if (got > kLargestChecksumFile) return Status::Error(where + "it is too large");
  text.resize(got);
  s = FindRecordedDigest(text, ChecksumFileName(image_path), &recorded->hex);
  if (!s.ok()) return Status::Error(where + s.message());
  return Status::Ok();
}

Status WriteChecksumFile(const std::string& image_path, const std::string& digest_hex) {
  return WriteSideFile(ChecksumFilePath(image_path), ChecksumFileText(digest_hex, image_path));
}

Status RemoveChecksumFile(const std::string& image_path) {
  return RemoveSideFile(ChecksumFilePath(image_path));
}

}  // namespace orvane
