/*
 * Serves disks, volumes and image files out of ordinary files in one folder, as a manifest there
 * describes them. OpenSimulatedStorage parses the manifest, and Prepare then makes the backing
 * files and folders and links volumes to their disks, which has to happen before the storage is
 * handed out. Open handles are given the same shared state objects that the queries read, so a
 * change made through one shows in the other. Requests that take a path translate it with
 * HostPath, which turns a drive path into a file under that volume's folder, while LocatePath
 * answers which volume and disk hold a path.
 */
#include "storage/simulated/simulated_storage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "storage/drive_list.h"
#include "storage/simulated/host_files.h"
#include "storage/simulated/simulated_devices.h"

namespace orvane {

namespace {

namespace fs = std::filesystem;

// Takes the text from the error_code itself, because its value can be a native system code (as on
// Windows) that FromOsError would look up wrongly with strerror.
Status FromErrorCode(const std::string& context, const std::error_code& error) {
  return Status::FromOsText(context, error.value(), error.message());
}

// Needs just a letter and a colon, so "E:", "E:file" and "e:\dir" all pass. The cast is required:
// isalpha is undefined for negative char values.
bool IsDrivePath(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Ignores case; a name longer than one character, such as "sdb1", matches no letter.
bool SameLetter(const std::string& name, char letter) {
  return name.size() == 1 && std::toupper(static_cast<unsigned char>(name[0])) ==
                                 std::toupper(static_cast<unsigned char>(letter));
}

Status MakeDirectories(const std::string& path) {
  // A folder that already exists is no error here, so the same storage folder can be opened again
  // and again.
  std::error_code error;
  fs::create_directories(HostFsPath(path), error);
  if (error) return FromErrorCode("make folder " + path, error);
  return Status::Ok();
}

// The canonical form of an existing path, or of the nearest existing folder above it
// followed by the rest.
fs::path Canonical(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(HostFsPath(path), error);
  // When resolving fails, the path is only tidied as text: "." and ".." go where they can, but
  // links stay unresolved.
  return error ? HostFsPath(path).lexically_normal() : canonical;
}

// Whether `file` lies inside `folder`, compared part by part.
bool Inside(const fs::path& file, const fs::path& folder) {
  // Comparing parts rather than text keeps "/sim/E2/a" out of "/sim/E". The folder is not inside
  // itself: for "/sim/E" against "/sim/E" the loop uses up both paths, f ends at file.end() and
  // the answer is false.
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty() && std::next(d) == folder.end()) break;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return f != file.end();
}

// A path on the machine's own file system: absolute where the host says so, else in `folder`.
std::string InFolder(const std::string& folder, const std::string& name) {
  return HostFsPath(name).is_absolute() ? name
                                        : HostPathText(HostFsPath(folder) / HostFsPath(name));
}

// The lists of disks and volumes are filled by Prepare and keep their members after it. What
// changes at run time lies in the state objects, whose mount fields are guarded by the volume's
// own mutex.
class SimulatedStorage : public StorageSystem {
 public:
  SimulatedStorage(std::string folder, SimulatedManifest manifest)
      : folder_(std::move(folder)), manifest_(std::move(manifest)) {}

  // Disks come before volumes because each volume looks up its disk with FindDisk. A volume whose
  // disk number matches none keeps a null disk, which the other methods test for. The first
  // failure ends the work and leaves the files and folders made so far. To be called once: a
  // second call would add every state again.
  Status Prepare() {
    image_medium_->stall_marker = InFolder(folder_, "stalled-image");
    for (const SimulatedDiskSpec& spec : manifest_.disks) {
      auto state = std::make_shared<SimulatedDiskState>();
      state->spec = spec;
      state->path = InFolder(folder_, spec.file);
      state->medium->stall_marker = InFolder(folder_, "stalled-disk-" + std::to_string(spec.number));
      Status s = EnsureBackingFile(state->path, spec.size);
      if (!s.ok()) return s;
      disks_.push_back(state);
    }
    for (const SimulatedVolumeSpec& spec : manifest_.volumes) {
      auto state = std::make_shared<SimulatedVolumeState>();
      state->spec = spec;
      state->disk = FindDisk(spec.disk);
      // A volume with a mount point starts out mounted, so it is counted on its disk here;
      // MountVolume raises the same count when it mounts the volume again.
      if (state->disk && !spec.mount_point.empty()) {
        state->disk->mounts_block_lock = true;
        ++state->disk->mounted_volumes;
      }
      // Without a root, volume E gets the folder "volumes/E" under the storage folder.
      state->root_path = InFolder(folder_, spec.root.empty() ? "volumes/" + spec.name : spec.root);
      Status s = MakeDirectories(state->root_path);
      if (!s.ok()) return s;
      volumes_.push_back(state);
    }
    return Status::Ok();
  }

  Status OpenDisk(int number, std::unique_ptr<DeviceHandle>* disk) override {
    auto state = FindDisk(number);
    if (!state) return Status::FromOsError("open disk " + std::to_string(number), ENOENT);
    // A known disk without its medium fails with ENODEV, an unknown number with ENOENT, so a
    // caller can tell the two apart.
    if (state->Gone()) {
      return Status::FromOsError("open disk " + std::to_string(number) + ": no medium", ENODEV);
    }
    std::unique_ptr<ByteStream> file;
    Status s = OpenHostFile(state->path, HostFileUse::Disk, &file);
    if (!s.ok()) return s;
    *disk = std::make_unique<SimulatedDisk>(std::move(file), state);
    return Status::Ok();
  }

  Status OpenVolume(const std::string& name, Access, std::unique_ptr<DeviceHandle>* volume) override {
    auto state = FindVolume(name);
    // A volume whose disk is gone fails just like an unknown name. A volume without a disk can
    // still be opened, and the requested access makes no difference.
    if (!state || (state->disk && state->disk->Gone())) {
      return Status::FromOsError("open volume " + name, ENOENT);
    }
    *volume = std::make_unique<SimulatedVolume>(state);
    return Status::Ok();
  }

  Status OpenImageFile(const std::string& path, FileMode mode,
                       std::unique_ptr<ByteStream>* file) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    // A folder is never an image; a file made new replaces a link to one, never follows it.
    std::error_code error;
    // For reading, a link to a folder is found to be a folder and refused; for a new file only the
    // link itself is looked at, so it passes. The error is not tested because a missing file is
    // not a folder either way, and OpenHostFile then reports what is wrong.
    const fs::file_status found = mode == FileMode::OpenExistingRead
                                      ? fs::status(HostFsPath(host), error)
                                      : fs::symlink_status(HostFsPath(host), error);
    if (fs::is_directory(found)) {
      return Status::NotAFile("open " + path + ": it is a folder, not a plain file");
    }
    std::unique_ptr<ByteStream> host_file;
    const HostFileUse use = mode == FileMode::CreateNew      ? HostFileUse::CreateImage
                            : mode == FileMode::CreateLocked ? HostFileUse::LockedImage
                                                             : HostFileUse::ReadImage;
    s = OpenHostFile(host, use, &host_file);
    if (!s.ok()) return s;
    *file = std::make_unique<SimulatedFile>(std::move(host_file),
                                            FaultInjector(manifest_.image_faults, image_medium_));
    return Status::Ok();
  }

  std::vector<std::string> VolumeNames() override {
    std::vector<std::string> names;
    for (const auto& v : volumes_) {
      // A volume without a disk is listed; one whose disk is gone drops out.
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
    // With "D:\Work" as the current directory this adds "D", without asking whether a volume of
    // that name exists.
    if (!cwd.empty() && cwd[0] != 'C') excluded.push_back(std::string(1, cwd[0]));
    return excluded;
  }

  DriveType GetDriveType(const std::string& volume) override {
    auto state = FindVolume(volume);
    if (!state || (state->disk && state->disk->Gone())) return DriveType::NoRootDir;
    // A type in the manifest wins over the disk's removable flag, but not over a missing medium,
    // which was tested first. A volume without a disk or a type counts as fixed.
    if (state->spec.type) return *state->spec.type;
    return state->disk && state->disk->spec.removable ? DriveType::Removable : DriveType::Fixed;
  }

  std::string CurrentDirectory() override {
    // The manifest's directory hides the process's own, so a test does not depend on where it was
    // started.
    if (!manifest_.current_directory.empty()) return manifest_.current_directory;
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? std::string() : HostPathText(current);
  }

  Status FreeSpace(const std::string& path, uint64_t* free_bytes) override {
    PathLocation location;
    Status s = LocatePath(path, &location);
    if (!s.ok()) return s;
    // The test is for the presence of a value, so free=0 is answered as a full volume. Only
    // without a value is the host's file system asked.
    if (auto v = FindVolume(location.volume); v && v->spec.free) {
      *free_bytes = *v->spec.free;
      return Status::Ok();
    }
    std::string host;
    if (!(s = HostPath(path, &host)).ok()) return s;
    std::error_code error;
    fs::path folder = HostFsPath(host);
    // The path may name a file not yet made, so its parent folder is measured instead. A bare
    // "a.img" has an empty parent, which stands for the process's current directory.
    if (!fs::is_directory(folder, error)) {
      folder = folder.parent_path();
      if (folder.empty()) folder = ".";
    }
    const fs::space_info space = fs::space(folder, error);
    if (error) return FromErrorCode("free space of " + path, error);
    *free_bytes = space.available;
    return Status::Ok();
  }

  Status LocatePath(const std::string& path, PathLocation* location) override {
    *location = PathLocation{};
    std::shared_ptr<SimulatedVolumeState> volume;
    // A drive path gives its volume by letter, and a relative path takes the letter of the current
    // directory. Everything else is resolved on the host and compared with the volumes' folders,
    // so a host path into the folder of E also answers E.
    const std::string drive_path = IsDrivePath(path) ? path
                                   : IsRelative(path) ? CurrentDirectory()
                                                      : std::string();
    if (IsDrivePath(drive_path) && !IsHostDrivePath(drive_path)) {
      volume = VolumeOfLetter(drive_path[0]);
    } else {
      std::string host;
      Status s = HostPath(path, &host);
      if (!s.ok()) return s;
      const fs::path file = Canonical(host);
      for (const auto& v : volumes_) {
        // The loop runs on after a match: where one root lies inside another, the volume later in
        // the list wins.
        if (Inside(file, Canonical(v->root_path))) volume = v;
      }
    }
    if (volume) {
      location->volume = volume->spec.name;
      if (volume->disk) location->disk_number = volume->disk->spec.number;
    }
    // A path on no simulated volume is no failure; the location then keeps its empty name and disk
    // number -1.
    return Status::Ok();
  }

  Status DescribeDisk(int number, DiskDescription* description) override {
    auto state = FindDisk(number);
    if (!state) return Status::FromOsError("describe disk " + std::to_string(number), ENOENT);
    description->device_path = state->path;
    description->model = state->spec.model.empty() ? "Simulated disk" : state->spec.model;
    description->removable = state->spec.removable;
    // With size=2000 and reported-size=1000 the description says 1000, while the backing file
    // holds at least 2000 bytes.
    description->size = state->spec.reported_size.value_or(state->spec.size);
    description->kind = state->spec.kind.value_or(state->spec.removable ? DiskKind::SdMmc
                                                                        : DiskKind::Usb);
    description->read_only = state->spec.read_only;
    return Status::Ok();
  }

  // A disk the manifest marks `held=yes` is held by another program, and so is a disk whose
  // lock a handle holds (another program's, as the simulation sees it: the Linux backend
  // sees this process's own exclusive claim so too). Its volumes with a `mount=` are
  // mounted there until a dismount, and again after MountVolume, as it asked; other
  // volumes are not mounted anywhere but under their letters.
  Status FindDiskUse(int number, DiskUse* use) override {
    *use = DiskUse();
    auto state = FindDisk(number);
    if (!state) return Status::FromOsError("disk use of " + std::to_string(number), ENOENT);
    for (const auto& v : volumes_) {
      if (v->disk != state || !v->Mounted()) continue;
      // MountVolume writes mounted_again under this mutex. The guard ends with each round, so no
      // volume's mutex is still held here when the disk's is taken below.
      std::lock_guard<std::mutex> guard(v->lock.mutex);
      use->mounted.push_back(v->mounted_again ? *v->mounted_again : ManifestMount(*v));
    }
    std::lock_guard<std::mutex> guard(state->lock.mutex);
    use->held_by_other_program = state->spec.held || state->lock.holder != nullptr;
    return Status::Ok();
  }

  // What the manifest says of the volume's file system (`fs=`, `label=`); not probed
  // without `fs=`.
  Status DescribeVolume(const std::string& name, VolumeDescription* description) override {
    *description = VolumeDescription();
    // The disk's medium is not asked for, so a volume whose disk is gone is still described.
    auto state = FindVolume(name);
    if (!state) return Status::FromOsError("describe volume " + name, ENOENT);
    description->probed = !state->spec.filesystem.empty();
    description->filesystem = state->spec.filesystem;
    description->label = state->spec.label;
    return Status::Ok();
  }

  // Mounts a volume with a `mount=` again, at the place and with the options asked, which
  // are kept for FindDiskUse; `mount-fails=yes` refuses, as a mount point gone would.
  Status MountVolume(const MountedVolume& mount) override {
    auto state = FindVolume(mount.volume);
    const std::string what = "mount " + mount.volume + " at " + mount.mount_point;
    if (!state || (state->disk && state->disk->Gone())) {
      return Status::FromOsError(what, ENODEV);
    }
    {
      std::lock_guard<std::mutex> guard(state->lock.mutex);
      // Counted before the checks that follow, so refused requests and requests for a volume
      // already mounted count too; those for an unknown volume or a gone disk do not.
      ++state->mount_requests;
      if (state->spec.mount_point.empty()) return Status::FromOsError(what, EINVAL);
      // Comes before the mount_fails test, so a volume still mounted answers success even with
      // mount-fails=yes, and its disk's count is not raised again.
      if (state->Mounted()) return Status::Ok();
      if (state->spec.mount_fails) return Status::FromOsError(what, ENOENT);
      state->mounted_again = mount;
    }
    // Cleared only after mounted_again holds the new place, so that FindDiskUse does not list the
    // volume under its former mount.
    state->dismounted.store(false);
    if (state->disk) ++state->disk->mounted_volumes;
    return Status::Ok();
  }

  // The path of a disk's file on this machine, compared by the file it names.
  Status FindDiskByPath(const std::string& path, int* number) override {
    return FindDescribedDisk(*this, path, SameHostFile, " is none of the simulated disks", number);
  }

  // The name the machine's own file system gives the file the path leads to: a drive path's
  // backslashes separate folders, a host path's are those of this machine.
  std::string FileNameOf(const std::string& path) override {
    std::string host;
    // A path that HostPath refuses, such as one on an unknown drive, still gets a name: the base
    // class cuts it from the text alone.
    if (!HostPath(path, &host).ok()) return StorageSystem::FileNameOf(path);
    return HostPathText(HostFsPath(host).filename());
  }

  bool FileExists(const std::string& path) override {
    std::string host;
    std::error_code error;
    // Every failure, from an unknown drive to a host error, answers false; passing the error_code
    // keeps exists from throwing for host errors.
    return HostPath(path, &host).ok() && fs::exists(HostFsPath(host), error);
  }

  Status FileLength(const std::string& path, uint64_t* length) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    std::error_code error;
    const uint64_t size = fs::file_size(HostFsPath(host), error);
    // On failure file_size returns the largest value its type holds, so the result may be stored
    // only after this test.
    if (error) return FromErrorCode("length of " + path, error);
    *length = size;
    return Status::Ok();
  }

  Status DeleteFile(const std::string& path) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    std::error_code error;
    // fs::remove would also delete an empty folder, so folders are refused first. The test follows
    // links, so a link to a folder is refused as well.
    if (fs::is_directory(HostFsPath(host), error)) {
      return Status::FromOsError("delete " + path, EISDIR);
    }
    const bool removed = fs::remove(HostFsPath(host), error);
    if (error) return FromErrorCode("delete " + path, error);
    // For a missing file remove returns false and sets no error, so that case needs its own
    // failure.
    if (!removed) return Status::FromOsError("delete " + path, ENOENT);
    return Status::Ok();
  }

  Status RenameFile(const std::string& from, const std::string& to) override {
    std::string host_from, host_to;
    Status s = HostPath(from, &host_from);
    if (s.ok()) s = HostPath(to, &host_to);
    if (!s.ok()) return s;
    return RenameHostFile(host_from, host_to);
  }

  // Simulated disks are files of the user's: no rights are needed to open them.
  Status CheckDiskAccess() override { return Status::Ok(); }

  // HostPath leads this to "Drive.bin" in the folder of volume C, when the manifest has one.
  std::string DefaultImagePath() override { return "C:\\Drive.bin"; }

  bool Ejected(int number) const {
    auto state = FindDisk(number);
    return state && state->ejected.load();
  }

  int MountRequests(const std::string& volume) const {
    auto state = FindVolume(volume);
    if (!state) return 0;
    // MountVolume raises the count under the same mutex, possibly from another thread.
    std::lock_guard<std::mutex> guard(state->lock.mutex);
    return state->mount_requests;
  }

 private:
  // Makes a missing disk file and grows a short one, leaving the new part unallocated
  // where the file system can.
  static Status EnsureBackingFile(const std::string& path, uint64_t size) {
    std::error_code error;
    const bool exists = fs::exists(HostFsPath(path), error);
    const uint64_t length = exists ? fs::file_size(HostFsPath(path), error) : 0;
    // A missing file sets no error in exists, so an error here means that the file could not be
    // examined, and nothing is resized.
    if (error) return FromErrorCode("size of disk file " + path, error);
    // Never shrinks a file: with a size of 2000, one of 1500 bytes is grown and one of 2500 is
    // left alone.
    if (!exists || length < size) return SetHostFileSize(path, size);
    return Status::Ok();
  }

  // Answers null for an unknown number, which callers must test; with duplicate numbers the first
  // disk in the list wins.
  std::shared_ptr<SimulatedDiskState> FindDisk(int number) const {
    for (const auto& d : disks_) {
      if (d->spec.number == number) return d;
    }
    return nullptr;
  }

  // Compares the whole name and its case, so "e" does not find volume "E", unlike VolumeOfLetter.
  std::shared_ptr<SimulatedVolumeState> FindVolume(const std::string& name) const {
    for (const auto& v : volumes_) {
      if (v->spec.name == name) return v;
    }
    return nullptr;
  }

  // For the letter of a drive path, in either case: "e:\a" finds volume "E". Should both "E" and
  // "e" exist, the later one wins.
  std::shared_ptr<SimulatedVolumeState> VolumeOfLetter(char letter) const {
    std::shared_ptr<SimulatedVolumeState> volume;
    for (const auto& v : volumes_) {
      if (SameLetter(v->spec.name, letter)) volume = v;
    }
    return volume;
  }

  // A drive path of this machine: its letter is no simulated volume's, and this machine's
  // own paths have drive letters (Windows).
  bool IsHostDrivePath(const std::string& path) const {
    return IsDrivePath(path) && HostPathsHaveDriveLetters() && !VolumeOfLetter(path[0]);
  }

  // The mount the manifest gives a volume (`mount=`, `fs=`, `mount-options=`).
  static MountedVolume ManifestMount(const SimulatedVolumeState& volume) {
    MountedVolume mount;
    mount.volume = volume.spec.name;
    mount.mount_point = volume.spec.mount_point;
    mount.filesystem = volume.spec.filesystem;
    // Never left empty, so a caller can tell a writable mount from a read-only one by its options.
    mount.mount_options = volume.spec.mount_options.empty() ? "rw" : volume.spec.mount_options;
    return mount;
  }

  // An empty path is not relative; HostPath refuses it with a failure of its own.
  static bool IsRelative(const std::string& path) {
    return !path.empty() && !IsDrivePath(path) && !IsRootedHostPath(path);
  }

  // "X:\dir\file" lies under volume X's folder; a relative path under the current
  // directory; anything else is a path of this machine.
  Status HostPath(const std::string& path, std::string* host) {
    // With volume E rooted at "/sim/volumes/E", the path "e:\DCIM\a.jpg" becomes
    // "/sim/volumes/E/DCIM/a.jpg". Both "E:" and "E:\" give the root folder itself, and "E:a.jpg"
    // means the same as "E:\a.jpg".
    if (IsDrivePath(path) && !IsHostDrivePath(path)) {
      std::shared_ptr<SimulatedVolumeState> volume = VolumeOfLetter(path[0]);
      if (!volume || (volume->disk && volume->disk->Gone())) {
        return Status::FromOsError(std::string("path ") + path + ": no such drive", ENOENT);
      }
      std::string rest = path.substr(2);
      // Has to precede the erase, which looks only for '/': a leading backslash would otherwise
      // survive and end up in the file name.
      std::replace(rest.begin(), rest.end(), '\\', '/');
      rest.erase(0, rest.find_first_not_of('/') == std::string::npos ? rest.size()
                                                                     : rest.find_first_not_of('/'));
      *host = volume->root_path + (rest.empty() ? "" : "/" + rest);
      return Status::Ok();
    }
    if (IsRelative(path) && IsDrivePath(manifest_.current_directory)) {
      // Recurses once at most, because the joined path starts with a drive: with "C:\Work", the
      // name "a.img" becomes "C:\Work\a.img".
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
  // Shared by all image files opened here, so the stall marker set in Prepare serves each of them,
  // though every open builds its own FaultInjector.
  std::shared_ptr<MediumState> image_medium_ = std::make_shared<MediumState>();
};

}  // namespace

Status OpenSimulatedStorage(const std::string& folder, std::unique_ptr<StorageSystem>* storage) {
  std::ifstream in(HostFsPath(folder + "/disks.conf"));
  // A stream need not set errno; ENOENT then stands in, since FromOsError adds no system text for
  // code 0.
  if (!in) return Status::FromOsError("open " + folder + "/disks.conf", errno ? errno : ENOENT);
  std::stringstream text;
  text << in.rdbuf();
  SimulatedManifest manifest;
  Status s = ParseManifest(text.str(), &manifest);
  if (!s.ok()) return s;
  auto simulated = std::make_unique<SimulatedStorage>(folder, std::move(manifest));
  // The caller's pointer is set only after this succeeds, so a half-prepared storage is never
  // handed out.
  s = simulated->Prepare();
  if (!s.ok()) return s;
  *storage = std::move(simulated);
  return Status::Ok();
}

bool SimulatedMediumEjected(StorageSystem& storage, int disk_number) {
  // The cast gives null for any other storage system, which then answers false.
  auto* simulated = dynamic_cast<SimulatedStorage*>(&storage);
  return simulated && simulated->Ejected(disk_number);
}

int SimulatedMountRequests(StorageSystem& storage, const std::string& volume) {
  auto* simulated = dynamic_cast<SimulatedStorage*>(&storage);
  return simulated ? simulated->MountRequests(volume) : 0;
}

}  // namespace orvane
