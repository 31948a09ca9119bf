/*
 * Turns the text of disks.conf into a SimulatedManifest, one statement per line. Each line loses
 * its comment, is split into positional words and key=value options, and is then handled by its
 * first positional word. Disks and volumes are built in a local spec and appended once their
 * options have passed, while faults are written straight into the plan of the image or of a disk
 * declared earlier. Parsing stops at the first bad line, and a last pass checks that the disks
 * named by volumes exist.
 */
#include "storage/simulated/manifest.h"

#include <charconv>
#include <map>
#include <sstream>

namespace orvane {

namespace {

// The whole text has to be digits: "12k" stops at the k and is refused, as are "-1" and a number
// too large for 64 bits. On failure *value is not written.
bool ParseNumber(const std::string& text, uint64_t* value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseYesNo(const std::string& text, bool* value) {
  // The comma expression stores the answer and then returns true for "understood", so a parsed
  // "no" also returns true.
  if (text == "yes" || text == "true" || text == "1") return *value = true, true;
  if (text == "no" || text == "false" || text == "0") return *value = false, true;
  return false;
}

bool ParseDriveType(const std::string& text, DriveType* type) {
  static const std::map<std::string, DriveType> kTypes = {
      {"removable", DriveType::Removable}, {"fixed", DriveType::Fixed},
      {"cdrom", DriveType::CdRom},         {"remote", DriveType::Remote},
      {"ramdisk", DriveType::RamDisk},     {"unknown", DriveType::Unknown}};
  auto it = kTypes.find(text);
  if (it == kTypes.end()) return false;
  *type = it->second;
  return true;
}

// Splits a line into words: "key=value" options and positional words. Values hold no
// blanks; '_' stands for a blank in a model name.
struct Statement {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

Statement Split(const std::string& line) {
  Statement s;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    // Only the first '=' separates, so "mount-options=rw,uid=1000" gives the key "mount-options"
    // and the value "rw,uid=1000". A key repeated on one line keeps its last value, and the map
    // hands options out in key order, not in the order written.
    size_t eq = word.find('=');
    if (eq == std::string::npos) {
      s.positional.push_back(word);
    } else {
      std::string value = word.substr(eq + 1);
      s.options[word.substr(0, eq)] = value;
    }
  }
  return s;
}

// Returns false for an unknown key and for a number outside its key's range alike. short-reads=0
// is refused although 0 is the default for uncut reads: leaving the option out is how to ask for
// them.
bool ApplyFault(const std::string& key, const std::string& value, FaultPlan* plan) {
  uint64_t n;
  if (!ParseNumber(value, &n)) return false;
  if (key == "read-error-at") plan->read_error_at = n;
  else if (key == "write-error-at") plan->write_error_at = n;
  else if (key == "full-at") plan->full_at = n;
  else if (key == "flip-on-write-at") plan->flip_on_write_at = n;
  else if (key == "zero-read-at") plan->zero_read_at = n;
  else if (key == "vanish-after") plan->vanish_after = n;
  else if (key == "stall-read-at") plan->stall_read_at = n;
  else if (key == "stall-write-at") plan->stall_write_at = n;
  else if (key == "stall-ms") plan->stall_ms = n;
  else if (key == "short-reads" && n > 0 && n <= UINT32_MAX) plan->short_reads = static_cast<uint32_t>(n);
  else if (key == "read-delay-ms" && n <= 60000) plan->read_delay_ms = static_cast<uint32_t>(n);
  else return false;
  return true;
}

}  // namespace

// The manifest is reset first, so nothing from an earlier parse survives. After a failure it holds
// the statements accepted before the bad line.
Status ParseManifest(const std::string& text, SimulatedManifest* manifest) {
  *manifest = SimulatedManifest{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // The cut is made before anything else is looked at, so a '#' inside a value or a path also
    // starts a comment.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    auto fail = [&](const std::string& why) {
      return Status::Error("disks.conf line " + std::to_string(number) + ": " + why);
    };
    Statement s = Split(line);
    if (s.positional.empty()) continue;
    const std::string& verb = s.positional[0];

    if (verb == "current-directory") {
      // The path is taken from the raw line and not from the split words, so blanks and '=' inside
      // it survive. Blanks around it and the carriage return of a CRLF file are trimmed.
      size_t at = line.find("current-directory") + std::string("current-directory").size();
      size_t start = line.find_first_not_of(" \t", at);
      if (start == std::string::npos) return fail("current-directory needs a path");
      size_t end = line.find_last_not_of(" \t\r");
      manifest->current_directory = line.substr(start, end - start + 1);
    } else if (verb == "disk") {
      SimulatedDiskSpec d;
      uint64_t n;
      if (s.positional.size() != 2 || !ParseNumber(s.positional[1], &n) || n > 99) {
        return fail("disk needs a number");
      }
      d.number = static_cast<int>(n);
      for (const auto& [key, value] : s.options) {
        bool ok = true;
        uint64_t v = 0;
        // In the branches below the comma stores the value even when the check failed. That does
        // no harm, because d is local and is dropped when ok is false.
        if (key == "file") d.file = value;
        else if (key == "size") ok = ParseNumber(value, &d.size);
        else if (key == "sector") ok = ParseNumber(value, &v) && v >= 512 && v <= 65536, d.sector = static_cast<uint32_t>(v);
        else if (key == "reported-size") ok = ParseNumber(value, &v), d.reported_size = v;
        else if (key == "geometry") {
          if (value == "ex") d.geometry = GeometryAnswer::Extended;
          else if (value == "legacy") d.geometry = GeometryAnswer::LegacyOnly;
          else if (value == "none") d.geometry = GeometryAnswer::None;
          else ok = false;
        } else if (key == "removable") ok = ParseYesNo(value, &d.removable);
        else if (key == "ejectable") ok = ParseYesNo(value, &d.ejectable);
        else if (key == "held") ok = ParseYesNo(value, &d.held);
        else if (key == "read-only") ok = ParseYesNo(value, &d.read_only);
        else if (key == "kind") {
          if (value == "usb") d.kind = DiskKind::Usb;
          else if (value == "sd") d.kind = DiskKind::SdMmc;
          else if (value == "internal") d.kind = DiskKind::Internal;
          else if (value == "loop") d.kind = DiskKind::Loop;
          else ok = false;
        } else if (key == "model") {
          d.model = value;
          for (char& c : d.model) c = c == '_' ? ' ' : c;
        }
        else ok = false;
        if (!ok) return fail("bad disk option " + key + "=" + value);
      }
      if (d.file.empty()) return fail("disk " + std::to_string(d.number) + " needs file=");
      // Volumes and faults refer to a disk by its number, so a number may be declared only once.
      for (const auto& other : manifest->disks) {
        if (other.number == d.number) return fail("disk " + std::to_string(d.number) + " twice");
      }
      manifest->disks.push_back(d);
    } else if (verb == "volume") {
      SimulatedVolumeSpec v;
      if (s.positional.size() != 2) return fail("volume needs a name");
      v.name = s.positional[1];
      for (const auto& [key, value] : s.options) {
        bool ok = true;
        uint64_t n = 0;
        // Whether the disk exists is not checked here but after the last line, so a volume may
        // stand above its disk.
        if (key == "disk") ok = ParseNumber(value, &n) && n <= 99, v.disk = static_cast<int>(n);
        else if (key == "type") {
          DriveType t;
          ok = ParseDriveType(value, &t);
          v.type = t;
        } else if (key == "root") v.root = value;
        else if (key == "free") ok = ParseNumber(value, &n), v.free = n;
        else if (key == "extents") ok = value == "fail", v.extents_fail = true;
        else if (key == "mirror") ok = ParseNumber(value, &n) && n <= 99, v.mirror_disk = static_cast<int>(n);
        else if (key == "held") ok = ParseYesNo(value, &v.held);
        else if (key == "fs") ok = !value.empty(), v.filesystem = value;
        else if (key == "label") {
          v.label = value;
          for (char& c : v.label) c = c == '_' ? ' ' : c;
        } else if (key == "mount") ok = !value.empty(), v.mount_point = value;
        else if (key == "mount-options") v.mount_options = value;
        else if (key == "mount-fails") ok = ParseYesNo(value, &v.mount_fails);
        else ok = false;
        if (!ok) return fail("bad volume option " + key + "=" + value);
      }
      manifest->volumes.push_back(v);
    } else if (verb == "fault") {
      // Points into the manifest, possibly at an element of the disks vector. It must not outlive
      // this statement, since a later push_back can move the elements.
      FaultPlan* plan = nullptr;
      if (s.positional.size() == 2 && s.positional[1] == "image") {
        plan = &manifest->image_faults;
      } else {
        auto disk = s.options.find("disk");
        uint64_t n;
        if (disk == s.options.end() || !ParseNumber(disk->second, &n)) {
          return fail("fault needs disk=N or image");
        }
        // Only disks already parsed are searched, so a fault has to follow its disk. Several fault
        // lines for one disk add up in the same plan.
        for (auto& d : manifest->disks) {
          if (d.number == static_cast<int>(n)) plan = &d.faults;
        }
        if (!plan) return fail("fault names disk " + disk->second + ", which is not declared above");
      }
      for (const auto& [key, value] : s.options) {
        // This option chose the plan above and would be refused by ApplyFault as an unknown key.
        if (key == "disk") continue;
        if (!ApplyFault(key, value, plan)) return fail("bad fault " + key + "=" + value);
      }
    } else {
      return fail("unknown statement '" + verb + "'");
    }
  }
  for (const auto& v : manifest->volumes) {
    // The default of -1 stands for a volume on no disk, which is allowed.
    if (v.disk < 0) continue;
    bool found = false;
    for (const auto& d : manifest->disks) found |= d.number == v.disk;
    if (!found) return Status::Error("disks.conf: volume " + v.name + " names a missing disk");
  }
  return Status::Ok();
}

}  // namespace orvane
