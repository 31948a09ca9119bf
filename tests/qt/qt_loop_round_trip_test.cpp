// Risk: the real window, driven as a user drives it, does not carry a compressed backup and
// its recovery through on real block devices, with the cards mounted as a desktop mounts
// them: a button, a box or a tick that the headless tests cannot see goes wrong, a mounted
// card is refused as in use, a backed-up card is not mounted again where it was, or the
// card written differs from the card read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "app/command_line.h"
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "framework/qt/qt_dialog_window.h"
#include "qt/qt_test_support.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/linux/linux_storage.h"
#include "support/simulated_cards.h"
#include "tests/storage/linux/loop_card.h"

namespace orvane {
namespace {

using fw::qt::QtDialogWindow;

constexpr uint64_t kCardSize = 48ull << 20;
constexpr char kLayout[] = "label: dos\n,16M,c\n,,83\n";

// Whole-device input and output that bypasses the page cache, so the test sees what the
// device holds.
struct AlignedBuffer {
  explicit AlignedBuffer(size_t size) : size(size) {
    if (::posix_memalign(&data, 4096, size) != 0) data = nullptr;
  }
  ~AlignedBuffer() { std::free(data); }
  void* data = nullptr;
  size_t size;
};

bool WriteDevice(const std::string& device, uint64_t offset, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(device.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
  if (fd < 0) return false;
  AlignedBuffer buffer(bytes.size());
  std::memcpy(buffer.data, bytes.data(), bytes.size());
  const bool ok = ::pwrite(fd, buffer.data, bytes.size(), static_cast<off_t>(offset)) ==
                  static_cast<ssize_t>(bytes.size());
  ::fsync(fd);
  ::close(fd);
  return ok;
}

std::vector<uint8_t> ReadDevice(const std::string& device, uint64_t size) {
  std::vector<uint8_t> bytes;
  const int fd = ::open(device.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  if (fd < 0) return bytes;
  AlignedBuffer buffer(size);
  if (::pread(fd, buffer.data, size, 0) == static_cast<ssize_t>(size)) {
    const auto* p = static_cast<const uint8_t*>(buffer.data);
    bytes.assign(p, p + size);
  }
  ::close(fd);
  return bytes;
}

// Answers every message box as it opens: Yes to a question, OK otherwise, and keeps the
// texts in order.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      texts.push_back(box->text().toStdString());
      QAbstractButton* button = box->button(QMessageBox::Yes);
      if (!button) button = box->button(QMessageBox::Ok);
      QTest::mouseClick(button, Qt::LeftButton);
    });
    timer_.start(50);
  }
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

// The list item of the loop device `name`, by the disk number its text gives.
int ItemOfDevice(QComboBox* list, LinuxStorage& storage, const std::string& name) {
  for (int i = 0; i < list->count(); ++i) {
    const std::string text = list->itemText(i).toStdString();
    const size_t at = text.find("(Disk ");
    if (at != std::string::npos && storage.DiskName(std::atoi(text.c_str() + at + 6)) == name) {
      return i;
    }
  }
  return -1;
}

void Choose(QtDialogWindow& w, int item) {
  auto* list = qobject_cast<QComboBox*>(w.ControlWidget(IDC_DRIVE_LIST));
  list->setCurrentIndex(item);
  emit list->activated(item);
}

TEST(QtLoopRoundTrip, CompressedBackupAndRecoveryThroughTheWindowCopyTheCardExactly) {
  const std::string why = testing::LoopDevicesUnavailable();
  if (!why.empty()) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "CI must run the block-device tests: " << why;
    std::printf("skipped: %s\n", why.c_str());
    GTEST_SKIP() << why;
  }
  testing::EnsureQtApplication();
  testing::LoopCard source(kCardSize, kLayout);
  testing::LoopCard target(kCardSize, kLayout);
  ASSERT_TRUE(source.ok()) << source.error();
  ASSERT_TRUE(target.ok()) << target.error();
  // Card-like bytes after the partition table, on both partitions and between them.
  const std::vector<uint8_t> head = ReadDevice(source.device(), 4096);
  std::vector<uint8_t> bytes = testing::PatternBytes(kCardSize, 11);
  std::copy(head.begin(), head.begin() + 512, bytes.begin());
  ASSERT_TRUE(WriteDevice(source.device(), 0, bytes));
  // Both cards carry a mounted ext4 volume, as a desktop mounts an inserted card; the
  // source's has a file written on it.
  std::string source_mount, target_mount;
  ASSERT_TRUE(source.Format(2, "mkfs.ext4") && source.Mount(2, &source_mount)) << source.error();
  ASSERT_TRUE(target.Format(2, "mkfs.ext4") && target.Mount(2, &target_mount)) << target.error();
  {
    std::ofstream note(source_mount + "/notes.txt");
    note << "written on the card\n";
    ASSERT_TRUE(note.good());
  }
  // Read-only from here, so that the card's bytes stay what the backup read while it is
  // unmounted for the copy and mounted again afterwards.
  ASSERT_EQ(testing::RunProgram({"mount", "-o", "remount,ro", source_mount}), 0);
  const std::string image = source.folder() + "/card.zip";

  ResetTransferState();
  SetLanguage(Language::English);
  LinuxStorageOptions options;
  options.include_loop = true;
  LinuxStorage storage(options);
  SetStorage(&storage);
  fw::qt::QtPlatform platform;
  fw::SetPlatform(&platform);
  SetWorkerMessageBox([&platform](const std::string& text, const std::string& caption) {
    platform.PostWorkerMessageBox(text, caption);
  });
  StartArgument = "MODE=ALL";

  testing::WindowDriver driver(platform);
  BoxAnswerer boxes;
  driver.On(IDD_KESTREL_SELECT, [](QtDialogWindow& w) {
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_SD), Qt::LeftButton);
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_OK), Qt::LeftButton);
  });
  driver.On(IDD_KESTREL_DIALOG, [&](QtDialogWindow& w) {
    auto* list = qobject_cast<QComboBox*>(w.ControlWidget(IDC_DRIVE_LIST));
    const int from = ItemOfDevice(list, storage, source.name());
    const int to = ItemOfDevice(list, storage, target.name());
    ASSERT_GE(from, 0) << "the source card is not listed";
    ASSERT_GE(to, 0) << "the target card is not listed";
    ASSERT_TRUE(w.IsChecked(IDC_COMPRESS) && w.IsChecked(IDC_VERIFY));

    Choose(w, from);
    auto* file = qobject_cast<QLineEdit*>(w.ControlWidget(IDC_FILE_NAME));
    file->clear();
    QTest::keyClicks(file, QString::fromStdString(image));
    QTest::mouseClick(w.ControlWidget(IDC_BACKUP_BUTTON), Qt::LeftButton);
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading...");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return TransferState.load() == StateFinished && boxes.texts.size() >= 2; }, 120000));
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Reading is completed.");
    EXPECT_EQ(w.ItemText(IDC_PERCENT), "100");
    QTest::mouseClick(w.ControlWidget(IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  {
    CKestrelDlg dialog;
    dialog.DoModal();
  }
  ASSERT_EQ(boxes.texts.size(), 2u)
      << "no box but the mounted card's question and the final notice";
  EXPECT_EQ(boxes.texts[0].rfind("The card " + source.name() + " (", 0), 0u) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find(source.partition(2) + " (ext4) mounted at " + source_mount),
            std::string::npos)
      << boxes.texts[0];
  EXPECT_EQ(boxes.texts[1].rfind("The backup is complete.\n\nImage: " + image + "\n", 0), 0u)
      << boxes.texts[1];
  EXPECT_NE(boxes.texts[1].find("\nQuit the application, and eject the drive from the PC."),
            std::string::npos);
  EXPECT_TRUE(source.IsMounted(2)) << "the backup did not mount the card again";
  {
    std::ifstream note(source_mount + "/notes.txt");
    std::string line;
    EXPECT_TRUE(std::getline(note, line) && line == "written on the card")
        << "the card mounted again does not show its file";
  }
  // What the card holds (read-only, unchanged by the copy) is what the image must hold.
  bytes = ReadDevice(source.device(), kCardSize);
  ASSERT_EQ(bytes.size(), kCardSize);

  // The recovery, in a second run of the window as the final notice asks.
  ResetTransferState();
  driver.On(IDD_KESTREL_SELECT, [](QtDialogWindow& w) {
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_SD), Qt::LeftButton);
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_OK), Qt::LeftButton);
  });
  driver.On(IDD_KESTREL_DIALOG, [&](QtDialogWindow& w) {
    auto* list = qobject_cast<QComboBox*>(w.ControlWidget(IDC_DRIVE_LIST));
    const int to = ItemOfDevice(list, storage, target.name());
    ASSERT_GE(to, 0);
    Choose(w, to);
    auto* file = qobject_cast<QLineEdit*>(w.ControlWidget(IDC_FILE_NAME));
    file->clear();
    QTest::keyClicks(file, QString::fromStdString(image));
    QTest::mouseClick(w.ControlWidget(IDC_RECOVERY_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return TransferState.load() == StateFinished && boxes.texts.size() >= 4; }, 120000));
    EXPECT_EQ(w.ItemText(IDC_STATUS), "Writing is completed.");
    QTest::mouseClick(w.ControlWidget(IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  {
    CKestrelDlg dialog;
    dialog.DoModal();
  }
  ASSERT_EQ(boxes.texts.size(), 4u);
  // The question names the disk itself, by its node and what it is, not one of its volumes,
  // and then the volume it will erase, where it is mounted.
  const std::string disk_name = target.device().substr(target.device().rfind('/') + 1);
  EXPECT_EQ(boxes.texts[2].rfind("Data will be recovered in the " + disk_name + " (", 0), 0u)
      << boxes.texts[2];
  EXPECT_NE(boxes.texts[2].find(", loop) drive ."), std::string::npos) << boxes.texts[2];
  EXPECT_NE(boxes.texts[2].find(target.partition(2) + " (ext4) mounted at " + target_mount),
            std::string::npos)
      << boxes.texts[2];
  EXPECT_EQ(boxes.texts[3].rfind("The recovery is complete.\n\nImage: " + image + "\n", 0), 0u)
      << boxes.texts[3];

  EXPECT_FALSE(target.IsMounted(2)) << "the recovery leaves the card unmounted";
  EXPECT_TRUE(ReadDevice(target.device(), kCardSize) == bytes) << "the card written differs";
  SetWorkerMessageBox(nullptr);
  fw::SetPlatform(nullptr);
  SetStorage(nullptr);
  StartArgument.clear();
  ResetTransferState();
}

}  // namespace
}  // namespace orvane
