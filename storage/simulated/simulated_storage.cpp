#include "storage/simulated/simulated_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>

#include "storage/simulated/simulated_devices.h"

namespace orvane {

namespace {

bool IsDrivePath(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool SameLetter(const std::string& name, char letter) {
  return name.size() == 1 && std::toupper(static_cast<unsigned char>(name[0])) ==
                                 std::toupper(static_cast<unsigned char>(letter));
}

Status MakeDirectories(const std::string& path) {
  std::string partial;
  std::istringstream parts(path);
  std::string part;
  if (!path.empty() && path[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += part + "/";
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      return Status::FromOsError("make folder " + partial, errno);
    }
  }
  return Status::Ok();
}

// The canonical form of an existing path, or of the nearest existing folder above it.
std::string Canonical(const std::string& path) {
  std::string probe = path;
  for (;;) {
    char resolved[PATH_MAX];
    if (::realpath(probe.c_str(), resolved)) {
      std::string tail = path.substr(std::min(probe.size(), path.size()));
      return std::string(resolved) + tail;
    }
    size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return path;
    probe.resize(slash);
  }
}

class SimulatedStorage : public StorageSystem {
 public:
  SimulatedStorage(std::string folder, SimulatedManifest manifest)
      : folder_(std::move(folder)), manifest_(std::move(manifest)) {}

  Status Prepare() {
    for (const SimulatedDiskSpec& spec : manifest_.disks) {
      auto state = std::make_shared<SimulatedDiskState>();
      state->spec = spec;
      state->path = spec.file[0] == '/' ? spec.file : folder_ + "/" + spec.file;
      Status s = EnsureBackingFile(state->path, spec.size);
      if (!s.ok()) return s;
      disks_.push_back(state);
    }
    for (const SimulatedVolumeSpec& spec : manifest_.volumes) {
      auto state = std::make_shared<SimulatedVolumeState>();
      state->spec = spec;
      state->disk = FindDisk(spec.disk);
      state->root_path = spec.root.empty() ? folder_ + "/volumes/" + spec.name
                         : spec.root[0] == '/' ? spec.root
                                               : folder_ + "/" + spec.root;
      Status s = MakeDirectories(state->root_path);
      if (!s.ok()) return s;
      volumes_.push_back(state);
    }
    return Status::Ok();
  }

  Status OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) override {
    auto state = FindDisk(number);
    if (!state) return Status::FromOsError("open disk " + std::to_string(number), ENOENT);
    if (state->Gone()) {
      return Status::FromOsError("open disk " + std::to_string(number) + ": no medium", ENOMEDIUM);
    }
    std::unique_ptr<PosixFile> file;
    Status s = PosixFile::Open(state->path, O_RDWR, 0, true, &file);
    if (!s.ok()) return s;
    *disk = std::make_unique<SimulatedDisk>(std::move(file), state);
    return Status::Ok();
  }

  Status OpenVolume(const std::string& name, Access, std::unique_ptr<DeviceHandle>* volume) override {
    auto state = FindVolume(name);
    if (!state || (state->disk && state->disk->Gone())) {
      return Status::FromOsError("open volume " + name, ENOENT);
    }
    *volume = std::make_unique<SimulatedVolume>(state);
    return Status::Ok();
  }

  Status OpenImageFile(const std::string& path, FileMode mode,
                       std::unique_ptr<DeviceHandle>* file) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return Status::FromOsError("open " + path, EISDIR);
    }
    const int flags = mode == FileMode::CreateAlways ? O_RDWR | O_CREAT | O_TRUNC : O_RDONLY;
    std::unique_ptr<PosixFile> posix;
    s = PosixFile::Open(host, flags, 0644, true, &posix);
    if (!s.ok()) return s;
    *file = std::make_unique<SimulatedFile>(std::move(posix),
                                            FaultInjector(manifest_.image_faults, image_medium_));
    return Status::Ok();
  }

  std::vector<std::string> VolumeNames() override {
    std::vector<std::string> names;
    for (const auto& v : volumes_) {
      if (!v->disk || !v->disk->Gone()) names.push_back(v->spec.name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // "C" when it exists, and the current directory's drive when that is another.
  std::vector<std::string> ExcludedVolumeNames() override {
    std::vector<std::string> excluded;
    if (FindVolume("C")) excluded.push_back("C");
    const std::string cwd = CurrentDirectory();
    if (!cwd.empty() && cwd[0] != 'C') excluded.push_back(std::string(1, cwd[0]));
    return excluded;
  }

  DriveType GetDriveType(const std::string& volume) override {
    auto state = FindVolume(volume);
    if (!state || (state->disk && state->disk->Gone())) return DriveType::NoRootDir;
    if (state->spec.type) return *state->spec.type;
    return state->disk && state->disk->spec.removable ? DriveType::Removable : DriveType::Fixed;
  }

  std::string CurrentDirectory() override {
    if (!manifest_.current_directory.empty()) return manifest_.current_directory;
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
  }

  Status FreeSpace(const std::string& path, uint64_t* free_bytes) override {
    PathLocation location;
    Status s = LocatePath(path, &location);
    if (!s.ok()) return s;
    if (auto v = FindVolume(location.volume); v && v->spec.free) {
      *free_bytes = *v->spec.free;
      return Status::Ok();
    }
    std::string host;
    if (!(s = HostPath(path, &host)).ok()) return s;
    struct stat st;
    std::string folder = host;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      size_t slash = host.find_last_of('/');
      folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    }
    struct statvfs vfs;
    if (::statvfs(folder.c_str(), &vfs) != 0) return Status::FromOsError("free space of " + path, errno);
    *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return Status::Ok();
  }

  Status LocatePath(const std::string& path, PathLocation* location) override {
    *location = PathLocation{};
    std::shared_ptr<SimulatedVolumeState> volume;
    if (IsDrivePath(path) || (!path.empty() && path[0] != '/' && IsDrivePath(CurrentDirectory()))) {
      const char letter = IsDrivePath(path) ? path[0] : CurrentDirectory()[0];
      for (const auto& v : volumes_) {
        if (SameLetter(v->spec.name, letter)) volume = v;
      }
    } else {
      std::string host;
      Status s = HostPath(path, &host);
      if (!s.ok()) return s;
      const std::string file = Canonical(host);
      for (const auto& v : volumes_) {
        const std::string root = Canonical(v->root_path) + "/";
        if (file.compare(0, root.size(), root) == 0) volume = v;
      }
    }
    if (volume) {
      location->volume = volume->spec.name;
      if (volume->disk) location->disk_number = volume->disk->spec.number;
    }
    return Status::Ok();
  }

  Status DescribeDisk(int number, DiskDescription* description) override {
    auto state = FindDisk(number);
    if (!state) return Status::FromOsError("describe disk " + std::to_string(number), ENOENT);
    description->device_path = state->path;
    description->model = state->spec.model.empty() ? "Simulated disk" : state->spec.model;
    description->removable = state->spec.removable;
    return Status::Ok();
  }

  bool FileExists(const std::string& path) override {
    std::string host;
    struct stat st;
    return HostPath(path, &host).ok() && ::stat(host.c_str(), &st) == 0;
  }

  Status FileLength(const std::string& path, uint64_t* length) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return Status::FromOsError("length of " + path, errno);
    *length = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status DeleteFile(const std::string& path) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    if (::unlink(host.c_str()) != 0) return Status::FromOsError("delete " + path, errno);
    return Status::Ok();
  }

  bool Ejected(int number) const {
    auto state = FindDisk(number);
    return state && state->ejected.load();
  }

 private:
  static Status EnsureBackingFile(const std::string& path, uint64_t size) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Status::FromOsError("open disk file " + path, errno);
    struct stat st;
    Status s;
    if (::fstat(fd, &st) != 0) {
      s = Status::FromOsError("size of disk file " + path, errno);
    } else if (static_cast<uint64_t>(st.st_size) < size &&
               ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      s = Status::FromOsError("grow disk file " + path, errno);
    }
    ::close(fd);
    return s;
  }

  std::shared_ptr<SimulatedDiskState> FindDisk(int number) const {
    for (const auto& d : disks_) {
      if (d->spec.number == number) return d;
    }
    return nullptr;
  }

  std::shared_ptr<SimulatedVolumeState> FindVolume(const std::string& name) const {
    for (const auto& v : volumes_) {
      if (v->spec.name == name) return v;
    }
    return nullptr;
  }

  // "X:\dir\file" lies under volume X's folder; a relative path under the current
  // directory; anything else is a path of this machine.
  Status HostPath(const std::string& path, std::string* host) {
    if (IsDrivePath(path)) {
      std::shared_ptr<SimulatedVolumeState> volume;
      for (const auto& v : volumes_) {
        if (SameLetter(v->spec.name, path[0])) volume = v;
      }
      if (!volume || (volume->disk && volume->disk->Gone())) {
        return Status::FromOsError(std::string("path ") + path + ": no such drive", ENOENT);
      }
      std::string rest = path.substr(2);
      std::replace(rest.begin(), rest.end(), '\\', '/');
      rest.erase(0, rest.find_first_not_of('/') == std::string::npos ? rest.size()
                                                                     : rest.find_first_not_of('/'));
      *host = volume->root_path + (rest.empty() ? "" : "/" + rest);
      return Status::Ok();
    }
    if (!path.empty() && path[0] != '/' && IsDrivePath(manifest_.current_directory)) {
      return HostPath(manifest_.current_directory + "\\" + path, host);
    }
    if (path.empty()) return Status::FromOsError("empty path", ENOENT);
    *host = path;
    return Status::Ok();
  }

  std::string folder_;
  SimulatedManifest manifest_;
  std::vector<std::shared_ptr<SimulatedDiskState>> disks_;
  std::vector<std::shared_ptr<SimulatedVolumeState>> volumes_;
  std::shared_ptr<MediumState> image_medium_ = std::make_shared<MediumState>();
};

}  // namespace

Status OpenSimulatedStorage(const std::string& folder, std::unique_ptr<StorageSystem>* storage) {
  std::ifstream in(folder + "/disks.conf");
  if (!in) return Status::FromOsError("open " + folder + "/disks.conf", errno ? errno : ENOENT);
  std::stringstream text;
  text << in.rdbuf();
  SimulatedManifest manifest;
  Status s = ParseManifest(text.str(), &manifest);
  if (!s.ok()) return s;
  auto simulated = std::make_unique<SimulatedStorage>(folder, std::move(manifest));
  s = simulated->Prepare();
  if (!s.ok()) return s;
  *storage = std::move(simulated);
  return Status::Ok();
}

bool SimulatedMediumEjected(StorageSystem& storage, int disk_number) {
  auto* simulated = dynamic_cast<SimulatedStorage*>(&storage);
  return simulated && simulated->Ejected(disk_number);
}

}  // namespace orvane
