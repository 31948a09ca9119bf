// A card for tests on real block devices: a partitioned file behind a loop device, its
// partitions given /dev nodes, optionally formatted and mounted. Everything it sets up is
// taken down in its destructor, whatever the test did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

// Runs a program with an argument array (never through a shell); `input` goes to its
// standard input. Returns its exit status (-1 when it could not run), its output in *output.
int RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
               std::string* output = nullptr);

// Why tests on real block devices cannot run here, or empty when they can.
std::string LoopDevicesUnavailable();

class LoopCard {
 public:
  // `layout` is an sfdisk script ("label: dos\n,16M,c\n,,83\n").
  LoopCard(uint64_t size, const std::string& layout);
  ~LoopCard();
  LoopCard(const LoopCard&) = delete;
  LoopCard& operator=(const LoopCard&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& device() const { return device_; }  // "/dev/loop3"
  std::string name() const;                               // "loop3"
  std::string partition(int n) const;                     // "loop3p2"
  const std::string& backing_file() const { return file_; }
  const std::string& folder() const { return folder_; }

  bool Format(int partition, const std::string& mkfs_program);
  // Mounts partition n (ext4) at a folder of its own and returns that folder.
  bool Mount(int partition, std::string* mount_point);
  bool IsMounted(int partition) const;

 private:
  void Fail(const std::string& why);

  std::string error_;
  std::string folder_;
  std::string file_;
  std::string device_;
  std::vector<std::string> made_nodes_;
  std::vector<std::string> mounts_;
};

}  // namespace orvane::testing
