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
  return Storage().FileNameOf(image_path);
}

namespace {

// GNU sha256sum writes a name that holds a backslash or a line break escaped, and marks its
// line with a leading backslash: "\\" for a backslash, "\n" and "\r" for the breaks.
bool NeedsEscape(const std::string& name) {
  return name.find_first_of("\\\n\r") != std::string::npos;
}

std::string EscapedName(const std::string& name) {
  std::string text;
  for (char c : name) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += c;
    }
  }
  return text;
}

// The name of an escaped line; false for a backslash before anything else (no such name).
bool UnescapedName(const std::string& text, std::string* name) {
  name->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *name += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        *name += '\\';
        break;
      case 'n':
        *name += '\n';
        break;
      case 'r':
        *name += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// One line of a checksum file: "<digest>  <name>" (text mode) or "<digest> *<name>" (binary
// mode), after a backslash when the name is escaped. False for any other line.
bool ParseLine(std::string line, std::string* digest, std::string* name) {
  const bool escaped = !line.empty() && line[0] == '\\';
  if (escaped) line.erase(0, 1);
  if (line.size() < 66 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) return false;
  *digest = line.substr(0, 64);
  if (!escaped) {
    *name = line.substr(66);
    return true;
  }
  return UnescapedName(line.substr(66), name);
}

}  // namespace

std::string ChecksumFileText(const std::string& digest_hex, const std::string& image_path) {
  const std::string name = ChecksumFileName(image_path);
  if (!NeedsEscape(name)) return digest_hex + "  " + name + "\n";
  return "\\" + digest_hex + "  " + EscapedName(name) + "\n";
}

Status FindRecordedDigest(const std::string& text, const std::string& name, std::string* hex) {
  hex->clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string digest, line_name;
    if (!ParseLine(line, &digest, &line_name) || line_name != name) continue;
    if (!IsHexDigest(digest)) {
      return Status::Error("its line for " + name + " holds no SHA-256 digest");
    }
    digest = Lower(digest);
    // Two lines that disagree leave no way to tell which one is the image's proof.
    if (!hex->empty() && *hex != digest) {
      hex->clear();
      return Status::Error("it has two lines for " + name + " with different digests");
    }
    *hex = digest;
  }
  if (hex->empty()) return Status::Error("it has no line for " + name);
  return Status::Ok();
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
