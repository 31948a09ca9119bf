// The demo folder: a system disk C: and two cards with recognisable content, so that a
// backup and a recovery can be tried without a real card.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "storage/simulated/host_files.h"
#include "storage/simulated/simulated_storage.h"

namespace orvane {

namespace {

constexpr uint64_t kSdCardSize = 2000683008;      // a "2 GB" SD card
constexpr uint64_t kCFastCardSize = 16013942784;  // a "16 GB" CFast card

const char kManifest[] =
    "# Demo cards for Orvane Backup & Recovery (see storage/simulated/simulated_storage.h)\n"
    "current-directory C:\\Users\\Technician\n"
    "disk 0 file=system-disk.img size=268435456 model=Demo_system_disk\n"
    "volume C disk=0 type=fixed root=drive-c\n"
    "disk 1 file=sd-card.img size=2000683008 removable=yes ejectable=yes model=Demo_SD_card\n"
    "volume E disk=1 type=removable root=drive-e\n"
    "disk 2 file=cfast-card.img size=16013942784 removable=yes ejectable=yes "
    "model=Demo_CFast_card\n";

namespace fs = std::filesystem;

Status WriteAt(ByteStream& file, uint64_t offset, const std::vector<uint8_t>& data,
               const std::string& path) {
  Status s = file.Seek(static_cast<int64_t>(offset), SeekFrom::Begin);
  size_t done = 0;
  while (s.ok() && done < data.size()) {
    uint32_t n = 0;
    s = file.Write(data.data() + done, static_cast<uint32_t>(data.size() - done), &n);
    if (s.ok() && n == 0) s = Status::FromOsError("write demo card " + path, ENOSPC);
    done += n;
  }
  return s;
}

// A boot sector with one partition entry, a few megabytes of "system files" (text and
// incompressible data), and a marker in the last sector, which the SD layout copies apart.
Status WriteCard(const std::string& path, uint64_t size, const char* label, uint32_t seed) {
  std::error_code error;
  fs::remove(HostFsPath(path), error);  // the card is written anew
  Status s = SetHostFileSize(path, size);
  if (!s.ok()) return s;
  std::unique_ptr<ByteStream> file;
  s = OpenHostFile(path, HostFileUse::Disk, &file);
  if (!s.ok()) return s;

  std::vector<uint8_t> sector(512, 0);
  sector[446] = 0x80;                 // active partition
  sector[450] = 0x0C;                 // FAT32 (LBA)
  const uint32_t first_lba = 2048, count = static_cast<uint32_t>(size / 512 - first_lba);
  std::memcpy(&sector[454], &first_lba, 4);
  std::memcpy(&sector[458], &count, 4);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  if (s.ok()) s = WriteAt(*file, 0, sector, path);

  std::mt19937 random(seed);
  std::vector<uint8_t> block(1 << 20);
  for (int i = 0; s.ok() && i < 8; ++i) {
    if (i % 2 == 0) {
      std::string text;
      while (text.size() < block.size()) {
        text += std::string(label) + " system file " + std::to_string(i) + ", line " +
                std::to_string(text.size()) + "\n";
      }
      std::memcpy(block.data(), text.data(), block.size());
    } else {
      for (auto& b : block) b = static_cast<uint8_t>(random());
    }
    s = WriteAt(*file, (1 << 20) * uint64_t(i + 1), block, path);
  }
  std::vector<uint8_t> last(512, 0);
  std::string marker = std::string(label) + " last sector";
  std::memcpy(last.data(), marker.data(), marker.size());
  if (s.ok()) s = WriteAt(*file, size - 512, last, path);
  if (s.ok()) s = file->Flush();
  Status closed = file->Close();
  return s.ok() ? closed : s;
}

}  // namespace

Status WriteDemoCards(const std::string& folder) {
  std::error_code error;
  fs::create_directory(HostFsPath(folder), error);
  if (error) return Status::FromOsText("make demo folder " + folder, error.value(), error.message());
  const std::string manifest = folder + "/disks.conf";
  if (fs::exists(HostFsPath(manifest), error)) return Status::Ok();  // made by an earlier run

  Status s = WriteCard(folder + "/sd-card.img", kSdCardSize, "SD card", 1);
  if (s.ok()) s = WriteCard(folder + "/cfast-card.img", kCFastCardSize, "CFast card", 2);
  if (!s.ok()) return s;
  // The manifest last: a half-made folder is made again next time.
  std::ofstream out(HostFsPath(manifest), std::ios::binary | std::ios::trunc);
  out << kManifest;
  out.close();
  if (!out) return Status::Error("write " + manifest);
  return Status::Ok();
}

}  // namespace orvane
