// Drives one backup or recovery on simulated (file-backed) disks for the benchmarks, and
// writes the benchmark's test data.
//
//   orvane-bench-driver backup   FOLDER DISK IMAGE raw|compressed [--verify] [--codec isal|zlib]
//   orvane-bench-driver recovery FOLDER DISK IMAGE raw|compressed [--verify] [--codec isal|zlib]
//   orvane-bench-driver make-data FILE SIZE card-like|random
//
// An operation covers the whole disk (the "MODE=ALL" geometry). It prints one line:
// "<operation> <kind> <codec> <bytes> <seconds> <MB/s>" and exits 1 on failure.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/operation_start.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "imageformat/codec.h"
#include "engine/image_file_probe.h"
#include "imageformat/image_probe.h"
#include "storage/simulated/simulated_storage.h"

using namespace orvane;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: orvane-bench-driver backup|recovery FOLDER DISK IMAGE raw|compressed "
               "[--verify] [--codec isal|zlib]\n"
               "       orvane-bench-driver make-data FILE SIZE card-like|random\n");
  return 2;
}

// Card-like content in 1 MiB runs: free space (zeros), files that compress (text and
// repetitive records), and files that do not (already compressed media, random).
int MakeData(const std::string& path, uint64_t size, bool card_like) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(2024);
  std::vector<uint8_t> run(1 << 20);
  static const char* words[] = {"system", "config", "driver", "HORM", "registry", "boot",
                                "<entry key=\"", "\"/>\n", "0x00000000", " = ", "Windows",
                                "kernel32.dll", "\r\n", "user", "log: ok ", "EWF "};
  for (uint64_t at = 0; at < size; at += run.size()) {
    const uint64_t kind = card_like ? random() % 20 : 19;
    if (kind < 8) {
      std::fill(run.begin(), run.end(), 0);  // 40 %: free space
    } else if (kind < 15) {                  // 35 %: compressible files
      size_t i = 0;
      while (i < run.size()) {
        const char* w = words[random() % 16];
        for (size_t k = 0; w[k] && i < run.size(); ++k) run[i++] = static_cast<uint8_t>(w[k]);
        if (random() % 4 == 0 && i + 4 <= run.size()) {
          const uint32_t v = static_cast<uint32_t>(random());
          std::memcpy(&run[i], &v, 4);
          i += 4;
        }
      }
    } else {                                 // 25 %: incompressible files
      for (size_t i = 0; i < run.size(); i += 8) {
        const uint64_t v = random();
        std::memcpy(&run[i], &v, 8);
      }
    }
    out.write(reinterpret_cast<const char*>(run.data()),
              static_cast<std::streamsize>(std::min<uint64_t>(run.size(), size - at)));
  }
  return out.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "make-data" && argc == 5) {
    return MakeData(argv[2], std::stoull(argv[3]), std::string(argv[4]) == "card-like");
  }
  if ((command != "backup" && command != "recovery") || argc < 6) return Usage();
  const std::string folder = argv[2], image = argv[4];
  const int disk = std::stoi(argv[3]);
  const bool compressed = std::string(argv[5]) == "compressed";
  bool verify = false;
  for (int i = 6; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--verify") {
      verify = true;
    } else if (arg == "--codec" && i + 1 < argc) {
      const std::string codec = argv[++i];
      if (!SetCodec(codec == "zlib" ? CodecKind::Zlib : CodecKind::Isal)) {
        std::fprintf(stderr, "codec %s is not built in\n", codec.c_str());
        return 2;
      }
    } else {
      return Usage();
    }
  }

  std::unique_ptr<StorageSystem> storage;
  Status s = OpenSimulatedStorage(folder, &storage);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 1;
  }
  SetStorage(storage.get());
  s = storage->OpenDisk(disk, &DiskHandle);
  DiskGeometryEx geometry;
  if (s.ok()) s = DiskHandle->GetDriveGeometryEx(&geometry);
  if (!s.ok()) {
    std::fprintf(stderr, "disk %d: %s\n", disk, s.message().c_str());
    return 1;
  }
  const bool backup = command == "backup";
  OperationJob job;
  job.kind = backup ? OperationKind::Backup : OperationKind::Recovery;
  job.compressed = compressed;
  job.verify = verify;
  job.image_path = image;
  job.drive_size = geometry.disk_size;
  // The whole card, as MODE=ALL plans it: no gap, no tail.
  job.startup_mode = StartupModeAll;
  job.plan.planned_size = geometry.disk_size;

  if (!backup) {
    ZipRecord record{};
    uint64_t offset = 0;
    const bool probed = ProbeImageFile(*storage, image, &record, &offset);
    if (compressed != probed) {
      std::fprintf(stderr, "%s is %sa compressed image\n", image.c_str(), probed ? "" : "not ");
      return 1;
    }
    if (compressed) {
      job.image_size = record.uncompressed_size;
      job.compressed_size = record.compressed_size;
      job.compressed_offset = offset;
    } else {
      storage->FileLength(image, &job.image_size);
    }
  }

  if (backup) {
    // The worker writes through the handle a command would have created and locked.
    s = storage->OpenImageFile(image, FileMode::CreateLocked, &ImageHandle);
    if (!s.ok()) {
      std::fprintf(stderr, "%s: %s\n", image.c_str(), s.message().c_str());
      return 1;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  s = StartOperation(job);
  if (s.ok()) (backup ? BackupThread : RecoveryThread).Wait();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t bytes = backup ? DriveSize.load() : ImageSize.load();
  if (!s.ok() || TransferFailed.load() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", command.c_str(),
                 s.ok() ? LastWorkerError().c_str() : s.message().c_str());
    return 1;
  }
  std::printf("%s %s %s %llu %.3f %.1f\n", command.c_str(), compressed ? "compressed" : "raw",
              ActiveCodec().name(), static_cast<unsigned long long>(bytes), seconds,
              bytes / seconds / 1e6);
  DiskHandle.reset();
  ImageHandle.reset();
  return 0;
}
