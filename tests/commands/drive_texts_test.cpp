// Risk: a drive list item or a size text that differs from the window's by a byte (the
// spacing of "Drive", whole-KiB rounding, the unit switch at 1024), which the command line
// and the window share.
#include <gtest/gtest.h>

#include <utility>

#include "commands/card_volume_texts.h"
#include "commands/drive_texts.h"
#include "commands/recovery_steps.h"
#include "resources/strings/string_table.h"

namespace orvane {
namespace {

// How the list and the question name a disk, for each kind of disk: what a technician reads
// before a card is overwritten must tell that disk from every other.
struct DiskNamingCase {
  const char* name;
  DriveEntry entry;
  const char* item;        // DriveItemText
  const char* drive_name;  // the %s of question 111
  bool internal;           // the second question is asked
};

// A description by the facts the item and the question show.
DiskDescription Disk(const std::string& path, const std::string& model, bool removable,
                     uint64_t size, DiskKind kind) {
  DiskDescription disk;
  disk.device_path = path;
  disk.model = model;
  disk.removable = removable;
  disk.size = size;
  disk.kind = kind;
  return disk;
}

TEST(DriveList, ItemAndQuestionNameTheDiskByWhatIdentifiesIt) {
  SetLanguage(Language::English);
  const DiskDescription usb =
      Disk("/dev/sdb", "SanDisk SDDR-113", true, 8004829184ull, DiskKind::Usb);
  const DiskDescription slot = Disk("/dev/mmcblk0", "SD16G", true, 15931539456ull, DiskKind::SdMmc);
  const DiskDescription own =
      Disk("/dev/sdc", "ATA WDC WD10EZEX", false, 1000204886016ull, DiskKind::Internal);
  const DiskDescription loop =
      Disk("/dev/loop5", "/tmp/cards/card.img", false, 67108864ull, DiskKind::Loop);
  const DiskDescription long_model =
      Disk("/dev/sdd", "Generic- USB3.0 CRW -SD/MS", true, 31914983424ull, DiskKind::Usb);
  const DiskDescription bare = Disk("/dev/sdd", "", true, 0, DiskKind::Unknown);
  const DiskDescription windows =
      Disk("\\\\.\\PhysicalDrive1", "Kingston DataTraveler", true, 8004829184ull, DiskKind::Usb);
  DiskDescription locked = usb;  // the card's lock switch on
  locked.read_only = true;
  const DiskNamingCase cases[] = {
      {"write-protected card", {1, "sdb1", locked},
       "sdb1  SanDisk SDDR-113, 7.46GB, USB, read-only (Disk 1)",
       "sdb (SanDisk SDDR-113, 7.46GB, USB)", false},
      {"one volume on a USB reader", {1, "sdb1", usb},
       "sdb1  SanDisk SDDR-113, 7.46GB, USB (Disk 1)", "sdb (SanDisk SDDR-113, 7.46GB, USB)",
       false},
      {"no volume in an SD slot", {2, "", slot}, "mmcblk0  SD16G, 14.84GB, SD/MMC (Disk 2)",
       "mmcblk0 (SD16G, 14.84GB, SD/MMC)", false},
      {"internal data disk", {3, "sdc1", own},
       "sdc1  ATA WDC WD10EZEX, 931.51GB, internal (Disk 3)",
       "sdc (ATA WDC WD10EZEX, 931.51GB, internal)", true},
      {"loop device named by its file", {4, "loop5p1", loop},
       "loop5p1  card.img, 64.00MB, loop (Disk 4)", "loop5 (card.img, 64.00MB, loop)", false},
      {"long model shortened in the list only", {4, "sdd1", long_model},
       "sdd1  Generic- USB3.0 CRW\u2026, 29.72GB, USB (Disk 4)",
       "sdd (Generic- USB3.0 CRW -SD/MS, 29.72GB, USB)", false},
      {"nothing known but the node", {5, "", bare}, "sdd (Disk 5)", "sdd", false},
      {"drive letter keeps the window's item", {1, "E", windows}, "E Drive    (Disk 1) ",
       "PhysicalDrive1 (Kingston DataTraveler, 7.46GB, USB)", false},
      {"undescribed disk without a volume", {2, "", DiskDescription()}, "Unknown (Disk 2) ",
       "Disk 2", false},
      {"undescribed disk with a volume", {1, "E", DiskDescription()}, "E Drive    (Disk 1) ",
       "E", false},
  };
  for (const DiskNamingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DriveItemText(c.entry), c.item);
    const std::string drive_name =
        RecoveryDriveName(c.entry.disk_number, c.entry.volume, c.entry.disk);
    EXPECT_EQ(drive_name, c.drive_name);
    const std::string question = RecoveryConfirmationText(drive_name, "972.00MB", {});
    EXPECT_EQ(question.rfind("Data will be recovered in the " + drive_name +
                                 " drive .\nDo you continue this process?\n\n(Recovery capacity : "
                                 "972.00MB)\n\n",
                             0),
              0u);
    EXPECT_EQ(question.find("Unkown"), std::string::npos);
    EXPECT_EQ(IsInternalDisk(c.entry.disk), c.internal);
  }
}

TEST(DriveList, KernelNameItemText) {
  EXPECT_EQ(DriveItemText(DriveEntry{1, "sdb1"}), "sdb1 Drive    (Disk 1) ");
  EXPECT_EQ(DriveItemText(DriveEntry{2, ""}), "Unknown (Disk 2) ");
}

TEST(FormatSizeText, UnitsAndWholeKibRounding) {
  const std::pair<uint64_t, const char*> cases[] = {
      {1073741824ull, "1.00GB"},         {1073740800ull, "1024.00MB"},
      {536870912ull, "512.00MB"},        {8004829184ull, "7.46GB"},
      {1000000ull, "0.95MB"},            {1ull << 40, "1.00TB"},
      {1073741824ull + 1023, "1.00GB"},  {1023ull, "0.00MB"},
      {1019215872ull, "972.00MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSizeText(bytes), text) << bytes;
}

}  // namespace
}  // namespace orvane
