/*
 * Puts small text files in place through a temporary file and a rename, and removes them; the
 * first failing step decides the status returned.
 */
#include "engine/side_file.h"

#include <memory>

#include "engine/transfer_state.h"
#include "stream/exact_io.h"

namespace orvane {

Status WriteSideFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".partial";
  std::unique_ptr<ByteStream> file;
  Status s = Storage().OpenImageFile(temporary, FileMode::CreateNew, &file);
  if (!s.ok()) return s;
  s = WriteFully(*file, reinterpret_cast<const uint8_t*>(text.data()),
                 static_cast<uint32_t>(text.size()), "write");
  if (s.ok()) s = file->Flush();
  // Closed even after a failed write, and before the rename or delete; its error counts only when
  // nothing failed earlier.
  const Status closed = file->Close();
  if (s.ok()) s = closed;
  if (s.ok()) s = Storage().RenameFile(temporary, path);
  if (!s.ok()) Storage().DeleteFile(temporary);
  return s;
}

Status RemoveSideFile(const std::string& path) {
  // Deleted without asking first: a dangling symbolic link, which FileExists does not see,
  // goes too.
  const Status s = Storage().DeleteFile(path);
  // A failed delete counts as success when FileExists finds nothing at the path.
  if (!s.ok() && Storage().FileExists(path)) return s;
  return Status::Ok();
}

}  // namespace orvane
