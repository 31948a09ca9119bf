#include "engine/image_read_through.h"

#include <limits>
#include <memory>

#include "engine/image_file_probe.h"
#include "engine/image_reader.h"
#include "engine/transfer_buffers.h"
#include "engine/transfer_state.h"

namespace orvane {

ReadThrough ReadImageThrough(const std::string& path, uint64_t most, uint64_t* length,
                             Status* why) {
  *length = 0;
  ImageClass image;
  *why = ClassifyImageFile(Storage(), path, &image);
  if (!why->ok()) return ReadThrough::NotWhole;
  std::unique_ptr<ByteStream> file;
  *why = Storage().OpenImageFile(path, FileMode::OpenExistingRead, &file);
  if (!why->ok()) return ReadThrough::NotWhole;
  const ReaderBuffers buffers{RecoveryInBuffer.data(), InflateOutBuffer.data(), nullptr};
  if (!buffers.first || !buffers.second) {
    *why = Status::Error("no memory for the transfer buffers");
    return ReadThrough::NotWhole;
  }
  // Unbounded here: the count below stops the read, so that a stream too long for the card
  // is told apart from a damaged one.
  std::unique_ptr<ImageReader> reader;
  *why = OpenImageReader(*file, image, std::numeric_limits<uint64_t>::max(), buffers, &reader);
  ReadThrough result = ReadThrough::NotWhole;
  while (why->ok()) {
    const uint8_t* data = nullptr;
    uint32_t len = 0;
    *why = reader->Next(&data, &len);
    if (!why->ok()) break;
    if (len == 0) {
      result = ReadThrough::Whole;
      break;
    }
    *length += len;
    if (*length > most) {
      result = ReadThrough::Longer;
      break;
    }
  }
  reader.reset();  // lets go of the file first
  file->Close();
  return result;
}

}  // namespace orvane
