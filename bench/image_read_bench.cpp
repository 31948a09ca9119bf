// Reads one image file through the engine's image reader, as a recovery reads it, and
// drops the bytes: the speed of a reader alone (to set beside `xzcat -T2 > /dev/null`,
// `zstdcat > /dev/null`).
//
//   orvane-image-read-bench IMAGE
//
// It prints one line: "<format> <bytes> <seconds> <MB/s>" and exits 1 on failure.
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/image_reader.h"
#include "engine/transfer_state.h"
#include "imageformat/image_probe.h"
#include "storage/posix/posix_file.h"

using namespace orvane;

namespace {

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Raw: return "raw";
    case ImageFormat::Zip: return "zip";
    case ImageFormat::Gzip: return "gzip";
    case ImageFormat::Xz: return "xz";
    case ImageFormat::Zstd: return "zstd";
    case ImageFormat::Bzip2: return "bzip2";
  }
  return "?";
}

int Fail(const Status& s) {
  std::fprintf(stderr, "%s\n", s.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-image-read-bench IMAGE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<PosixFile> file;
  Status s = PosixFile::Open(argv[1], O_RDONLY, 0, false, &file);
  std::error_code error;
  const uint64_t length = std::filesystem::file_size(argv[1], error);
  if (s.ok() && error) s = Status::Error("cannot measure the image file: " + error.message());
  ImageClass image;
  if (s.ok()) s = ClassifyImageHandle(*file, length, &image);
  if (!s.ok()) return Fail(s);
  if (image.kind != ImageKind::Compressed && image.kind != ImageKind::Raw) {
    return Fail(Status::Error("the file is not an image this program can read"));
  }
  std::vector<uint8_t> first(TransferBufferSize), second(TransferBufferSize);
  std::unique_ptr<ImageReader> reader;
  s = file->Seek(0, SeekFrom::Begin);
  if (s.ok()) s = OpenImageReader(*file, image, UINT64_MAX, {first.data(), second.data()}, &reader);
  uint64_t total = 0;
  while (s.ok()) {
    const uint8_t* data = nullptr;
    uint32_t len = 0;
    s = reader->Next(&data, &len);
    if (len == 0) break;
    total += len;
  }
  if (!s.ok()) return Fail(s);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %llu %.2f %.1f\n", FormatName(image.format), static_cast<unsigned long long>(total),
              seconds, total / seconds / 1e6);
  return 0;
}
