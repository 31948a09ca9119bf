/*
 * Opens an image by its path, lets ClassifyImageHandle judge the open file and closes it again;
 * ProbeImageFile reduces that answer to a yes or no for compressed images.
 */
#include "engine/image_file_probe.h"

#include <memory>

namespace orvane {

Status ClassifyImageFile(StorageSystem& storage, const std::string& path, ImageClass* result) {
  uint64_t length = 0;
  Status s = storage.FileLength(path, &length);
  if (!s.ok()) return s;
  std::unique_ptr<ByteStream> file;
  s = storage.OpenImageFile(path, FileMode::OpenExistingRead, &file);
  if (!s.ok()) return s;
  s = ClassifyImageHandle(*file, length, result);
  file->Close();
  return s;
}

bool ProbeImageFile(StorageSystem& storage, const std::string& path, ZipRecord* record,
                    uint64_t* data_offset) {
  ImageClass c;
  // A false return comes before either output is written.
  if (!ClassifyImageFile(storage, path, &c).ok() || c.kind != ImageKind::Compressed) return false;
  *record = c.record;
  *data_offset = c.data_offset;
  return true;
}

}  // namespace orvane
