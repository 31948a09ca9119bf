// Interim drive list and drive measurement of the main window, over the installed storage
// system. The shared drive-list and drive-information logic of storage/ replaces these
// bodies when it lands; the window calls only these two members.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "ui/control_states.h"

namespace orvane {
namespace {

// This byte sorts after all printable ASCII characters, so disks without a volume come last in the
// list.
constexpr char kNoLetter[] = "\x7f";

struct InterimDrive {
  int disk;
  std::string volume;  // kNoLetter when the disk has none
};

// The list shown in control 1001, in item order.
std::vector<InterimDrive> g_drives;

// Works in whole KiB and moves to the next unit once the value reaches 1024. For 31914983424
// bytes, k is 31166976; that is 30436.5 in MB, so the second branch prints "29.72GB".
std::string SizeText(uint64_t bytes) {
  const double k = static_cast<double>(bytes >> 10);
  char text[64];
  if (k / (1 << 20) >= 1024) {
    std::snprintf(text, sizeof text, "%.2fTB", k / (1 << 30));
  } else if (k / (1 << 10) >= 1024) {
    std::snprintf(text, sizeof text, "%.2fGB", k / (1 << 20));
  } else {
    std::snprintf(text, sizeof text, "%.2fMB", k / (1 << 10));
  }
  return text;
}

}  // namespace

// With the table empty, ReadDriveInformation returns before opening a disk.
void CKestrelDlg::ClearDriveTable() { g_drives.clear(); }

// Probes disks 0 to 9 and lists one entry for each volume found on a disk, or a single kNoLetter
// entry for a disk with none. Disks that do not open or give no geometry are skipped.
void CKestrelDlg::FillDriveList() {
  StorageSystem& storage = Storage();
  const std::vector<std::string> volumes = storage.VolumeNames();
  const std::vector<std::string> excluded = storage.ExcludedVolumeNames();
  g_drives.clear();
  for (int n = 0; n <= 9; ++n) {
    std::unique_ptr<DeviceHandle> disk;
    if (!storage.OpenDisk(n, &disk).ok()) continue;
    DiskGeometry geometry;
    if (!disk->GetDriveGeometry(&geometry).ok()) continue;
    // Marks where this disk's entries begin, so that they can be counted or taken back as a group.
    const size_t start = g_drives.size();
    bool disk_excluded = false;
    for (const std::string& name : volumes) {
      std::unique_ptr<DeviceHandle> volume;
      if (!storage.OpenVolume(name, Access::Read, &volume).ok()) continue;
      int number = -1;
      if (!volume->GetVolumeDiskNumber(&number).ok() || number != n) continue;
      // One excluded volume removes the whole disk, including volumes already added: with start at
      // 2 and two entries pushed, the resize below returns the table to 2.
      if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) {
        disk_excluded = true;
        break;
      }
      g_drives.push_back({n, name});
    }
    if (disk_excluded) {
      g_drives.resize(start);
    } else if (g_drives.size() == start) {
      g_drives.push_back({n, kNoLetter});
    }
  }
  // Sorting comes before the items are added, because the item index must match the g_drives
  // index. The stable sort keeps disks without a volume in disk-number order.
  std::stable_sort(g_drives.begin(), g_drives.end(),
                   [](const InterimDrive& a, const InterimDrive& b) { return a.volume < b.volume; });
  for (const InterimDrive& d : g_drives) {
    std::string item = d.volume == kNoLetter ? "Unknown" : d.volume + " Drive   ";
    item += " (Disk " + std::to_string(d.disk) + ") ";
    ComboAddString(IDC_DRIVE_LIST, item);
  }
  if (g_drives.empty()) {
    BackupButtonActive = 0;
    RecoveryButtonActive = 0;
    SetItemText(IDC_DRIVE_SIZE, "");
  } else {
    RecoveryButtonActive = 1;
    ComboSetCurSel(IDC_DRIVE_LIST, 0);
  }
}

void CKestrelDlg::ReadDriveInformation() {
  SetItemText(IDC_STATUS, "");
  SetItemText(IDC_DRIVE_SIZE, "");
  const int selected = ComboGetCurSel(IDC_DRIVE_LIST);
  // Returning here leaves DriveSize at its earlier value, as do the failures below.
  if (selected < 0 || static_cast<size_t>(selected) >= g_drives.size()) return;
  std::unique_ptr<DeviceHandle> disk;
  if (!Storage().OpenDisk(g_drives[selected].disk, &disk).ok()) return;
  // The lock is held while the size is read and the tail probed, so each exit after this point has
  // to unlock.
  if (!disk->Lock().ok()) {
    ShowNotice(*this, LoadText(IDS_DRIVE_IN_USE));
    return;
  }
  uint64_t size = 0;
  DiskGeometryEx ex;
  DiskGeometry geometry;
  if (disk->GetDriveGeometryEx(&ex).ok()) {
    size = ex.disk_size;
    geometry = ex.geometry;
  } else if (disk->GetDriveGeometry(&geometry).ok()) {
    // Without the extended geometry the size is the product of its parts: 1024 cylinders, 255
    // tracks, 63 sectors and 512 bytes give 8422686720.
    size = geometry.cylinders * geometry.tracks_per_cylinder * geometry.sectors_per_track *
           geometry.bytes_per_sector;
  } else {
    disk->Unlock();
    SetItemText(IDC_STATUS, "Failed to read the device information.");
    return;
  }
  // A readable tail of up to 256 KiB past the reported size belongs to the card.
  uint64_t extra = 0;
  const uint32_t sector = geometry.bytes_per_sector ? geometry.bytes_per_sector : 512;
  std::vector<uint8_t> buffer(sector + 1);
  // If the seek fails, extra stays 0 and the reported size stands.
  if (disk->Seek(static_cast<int64_t>(size), SeekFrom::Begin).ok()) {
    for (;;) {
      uint32_t got = 0;
      if (!disk->Read(buffer.data(), sector, &got).ok() || got == 0) break;
      extra += got;
      // A tail longer than the limit is dropped entirely, not cut. With 512-byte sectors, 512 full
      // reads give 262144 and are kept; one more sets extra to 0.
      if (extra > 0x40000) {
        extra = 0;
        break;
      }
    }
  }
  DriveSize.store(size + extra);
  SetItemText(IDC_DRIVE_SIZE, SizeText(size + extra));
  disk->Unlock();
}

}  // namespace orvane
