// Opens the program's windows in order on demo cards and saves a picture of each, with its
// window frame, into the folder given as the first argument; then runs a compressed backup
// of the demo SD card and its recovery as a user would, pictures the window after the
// backup, and prints every status and box text it saw. With --loop (root), the same on real
// block devices as a technician meets them, in English and in Japanese: a card whose
// partition the desktop has mounted, its backup while it runs, the drive list opened and
// the question before the card is overwritten. Run under an X server with a window manager
// (scripts/screenshots.sh).
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "engine/worker_support.h"
#include "framework/qt/qt_platform.h"
#include "qt/qt_test_support.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "storage/linux/linux_storage.h"
#include "storage/simulated/simulated_storage.h"
#include "tests/storage/linux/loop_card.h"

namespace {

// The answer of xwininfo with `args`, field by field ("Width" -> "423"); empty when it
// cannot tell.
std::map<QString, QString> AskXwininfo(const QStringList& args) {
  std::map<QString, QString> fields;
  QProcess xwininfo;
  xwininfo.start("xwininfo", args);
  if (!xwininfo.waitForFinished(5000) || xwininfo.exitCode() != 0) return fields;
  for (const QString& line : QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).split('\n')) {
    if (!line.contains(':')) continue;
    fields[line.section(':', 0, 0).trimmed()] = line.section(':', 1).trimmed();
  }
  return fields;
}

// Where the window manager's frame around `window` lies on the screen, as the X server
// knows it: the top-level ancestor of the window. Qt's frame geometry comes from the frame
// extents the window manager announces, which some get wrong; it is the answer where the
// X server cannot be asked.
QRect FrameOnScreen(QWidget& window) {
  QString id = QString::number(window.winId());
  for (int depth = 0; depth < 8; ++depth) {
    const auto tree = AskXwininfo({"-tree", "-id", id});
    if (tree.empty()) return window.frameGeometry();
    const QString parent = tree.count("Parent window id") ? tree.at("Parent window id").section(' ', 0, 0) : QString();
    const QString root = tree.count("Root window id") ? tree.at("Root window id").section(' ', 0, 0) : QString();
    if (parent.isEmpty() || parent == root) break;
    id = parent;
  }
  const auto geometry = AskXwininfo({"-id", id});
  auto number = [&](const char* field) {
    return geometry.count(field) ? geometry.at(field).toInt() : -1;
  };
  const QRect frame(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                    number("Width"), number("Height"));
  return frame.x() < 0 || frame.y() < 0 || frame.width() <= 0 ? window.frameGeometry() : frame;
}

bool Shoot(QWidget& window, const QString& file) {
  // Let the window manager frame and paint the window (a window without a caption bar
  // gets no frame: it is taken after the time-out).
  auto framed = [&] { return window.frameGeometry().height() > window.height(); };
  if (!QTest::qWaitFor(framed, 3000) && !(window.windowFlags() & Qt::FramelessWindowHint)) {
    // Shown while the window manager was still starting: map it again to have it framed.
    window.hide();
    window.show();
    (void)QTest::qWaitFor(framed, 3000);
  }
  QTest::qWait(900);
  const QRect frame = FrameOnScreen(window);
  const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                   frame.height());
  const bool saved = shot.save(file);
  std::printf("%s %s (%dx%d)\n", saved ? "saved" : "FAILED", qPrintable(file), frame.width(),
              frame.height());
  return saved;
}

// Answers each message box as it opens (Yes to a question, OK otherwise) and prints it; a
// question is pictured first when a file is given for it.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || busy_) return;
      busy_ = true;
      std::printf("box \"%s\": %s\n", qPrintable(box->windowTitle()),
                  qPrintable(QString(box->text()).replace('\n', "\\n")));
      QAbstractButton* button = box->button(QMessageBox::Yes);
      if (button && !question_file.isEmpty()) {
        ok &= Shoot(*box, question_file);
        question_file.clear();
      }
      for (auto shot = shots.begin(); shot != shots.end(); ++shot) {
        if (!box->text().contains(shot->first)) continue;
        ok &= Shoot(*box, shot->second);
        shots.erase(shot);
        break;
      }
      if (!button) button = box->button(QMessageBox::Ok);
      QTest::mouseClick(button, Qt::LeftButton);
      busy_ = false;
    });
    timer_.start(100);
  }
  QString question_file;  // where to picture the next question
  // Boxes to picture: the first box whose text holds the key goes to the file.
  std::vector<std::pair<QString, QString>> shots;
  bool ok = true;

 private:
  QTimer timer_;
  bool busy_ = false;
};

// The longest part of string `id` in the current language that no placeholder interrupts:
// what every box showing it holds, whatever fills its placeholders.
QString FixedPart(int id) {
  const QString text = QString::fromStdString(orvane::LoadText(id));
  QString longest;
  for (const QString& part : text.split(QRegularExpression("%[a-z]+"))) {
    if (part.size() > longest.size()) longest = part;
  }
  return longest;
}

bool RunsToTheEnd(orvane::fw::qt::QtDialogWindow& w) {
  const bool ended = QTest::qWaitFor(
      [] { return orvane::TransferState.load() == orvane::StateFinished; }, 300000);
  QTest::qWait(500);  // the final notice
  std::printf("status: %s, %s%%\n", w.ItemText(orvane::IDC_STATUS).c_str(),
              w.ItemText(orvane::IDC_PERCENT).c_str());
  return ended;
}

void ChooseSdCard(orvane::testing::WindowDriver& driver) {
  driver.On(orvane::IDD_KESTREL_SELECT, [](orvane::fw::qt::QtDialogWindow& w) {
    QTest::mouseClick(w.ControlWidget(orvane::IDC_SELECT_SD), Qt::LeftButton);
    QTest::mouseClick(w.ControlWidget(orvane::IDC_SELECT_OK), Qt::LeftButton);
  });
}

void ChooseCardKind(orvane::testing::WindowDriver& driver, int kind_button) {
  driver.On(orvane::IDD_KESTREL_SELECT, [kind_button](orvane::fw::qt::QtDialogWindow& w) {
    QTest::mouseClick(w.ControlWidget(kind_button), Qt::LeftButton);
    QTest::mouseClick(w.ControlWidget(orvane::IDC_SELECT_OK), Qt::LeftButton);
  });
}

// The list item of the loop device `name`, by the disk number its text gives.
int ItemOfDevice(QComboBox* list, orvane::LinuxStorage& storage, const std::string& name) {
  for (int i = 0; i < list->count(); ++i) {
    const std::string text = list->itemText(i).toStdString();
    const size_t at = text.rfind("(Disk ");
    if (at != std::string::npos && storage.DiskName(std::atoi(text.c_str() + at + 6)) == name) {
      return i;
    }
  }
  return -1;
}

void Choose(orvane::fw::qt::QtDialogWindow& w, int item) {
  auto* list = qobject_cast<QComboBox*>(w.ControlWidget(orvane::IDC_DRIVE_LIST));
  list->setCurrentIndex(item);
  emit list->activated(item);
}

void TypeImagePath(orvane::fw::qt::QtDialogWindow& w, const std::string& path) {
  auto* file = qobject_cast<QLineEdit*>(w.ControlWidget(orvane::IDC_FILE_NAME));
  file->clear();
  QTest::keyClicks(file, QString::fromStdString(path));
}

// The window and the drop-down list opened under it, in one picture.
bool ShootDriveList(orvane::fw::qt::QtDialogWindow& w, const QString& file) {
  auto* list = qobject_cast<QComboBox*>(w.ControlWidget(orvane::IDC_DRIVE_LIST));
  list->showPopup();
  QTest::qWait(900);
  QRect area = FrameOnScreen(w);
  if (QWidget* popup = list->view()->window()) area = area.united(popup->frameGeometry());
  const QPixmap shot =
      w.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  list->hidePopup();
  const bool saved = shot.save(file);
  std::printf("%s %s (%dx%d)\n", saved ? "saved" : "FAILED", qPrintable(file), area.width(),
              area.height());
  return saved;
}

// Card-like contents: a file system on the first partition with a few files, and bytes that
// compress poorly enough that the backup runs for a few seconds.
bool FillCard(orvane::testing::LoopCard& card, const std::string& mount_point) {
  std::mt19937_64 random(14);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  std::ofstream data(mount_point + "/firmware.bin", std::ios::binary);
  for (int mib = 0; mib < 96 && data; ++mib) {
    for (uint64_t& word : block) word = random();
    data.write(reinterpret_cast<const char*>(block.data()), block.size() * sizeof(uint64_t));
  }
  std::ofstream(mount_point + "/device.cfg") << "serial=OR-2026-0142\nmode=field\n";
  data.close();
  return data.good() && card.IsMounted(1);
}

// One language's pictures on real block devices: the card kind, the main window with a
// mounted card, the drive list, a backup while it runs and at its end, the question before
// a recovery, and the recovery's end.
bool LoopTour(const QDir& out, orvane::Language language, orvane::testing::WindowDriver& driver,
              orvane::testing::LoopCard& source, orvane::testing::LoopCard& target,
              std::string mount_point) {
  const char* tag = language == orvane::Language::Japanese ? "ja" : "en";
  auto name = [&](const char* what) { return out.filePath(QString("%1-%2.png").arg(what, tag)); };
  orvane::SetLanguage(language);
  bool ok = true;
  if (!source.IsMounted(1) && !source.Mount(1, &mount_point)) {
    std::fprintf(stderr, "screenshot tour: the card cannot be mounted again\n");
    return false;
  }
  orvane::LinuxStorageOptions options;
  options.include_loop = true;
  orvane::LinuxStorage storage(options);
  orvane::SetStorage(&storage);
  const std::string image = source.folder() + "/card-" + tag + ".zip";

  BoxAnswerer boxes;
  orvane::ResetTransferState();
  orvane::StartArgument.clear();  // the default range, as a desktop start has it
  driver.On(orvane::IDD_KESTREL_SELECT, [&](orvane::fw::qt::QtDialogWindow& w) {
    ok &= Shoot(w, name("card-kind"));
    QTest::mouseClick(w.ControlWidget(orvane::IDC_SELECT_CFAST), Qt::LeftButton);
    QTest::mouseClick(w.ControlWidget(orvane::IDC_SELECT_OK), Qt::LeftButton);
  });
  driver.On(orvane::IDD_KESTREL_ATTENTION, [&](orvane::fw::qt::QtDialogWindow& w) {
    ok &= Shoot(w, name("warning"));
    QTest::mouseClick(w.ControlWidget(orvane::IDC_ATTENTION_OK), Qt::LeftButton);
  });
  driver.On(orvane::IDD_KESTREL_DIALOG, [&](orvane::fw::qt::QtDialogWindow& w) {
    auto* list = qobject_cast<QComboBox*>(w.ControlWidget(orvane::IDC_DRIVE_LIST));
    const int from = ItemOfDevice(list, storage, source.name());
    if (from < 0) {
      std::fprintf(stderr, "screenshot tour: %s is not listed\n", source.device().c_str());
      ok = false;
      QTest::mouseClick(w.ControlWidget(orvane::IDC_EXIT_BUTTON), Qt::LeftButton);
      return;
    }
    Choose(w, from);
    // An image on the card itself is refused; the window is idle again at once.
    boxes.shots.push_back({FixedPart(orvane::IDS_SAME_DRIVE), name("refusal")});
    TypeImagePath(w, mount_point + "/card.zip");
    QTest::mouseClick(w.ControlWidget(orvane::IDC_BACKUP_BUTTON), Qt::LeftButton);
    QTest::qWait(500);
    ok &= Shoot(w, name("after-refusal"));
    TypeImagePath(w, image);
    ok &= Shoot(w, name("main-window"));
    ok &= ShootDriveList(w, name("drive-list"));
    // The card is smaller than a CFast card's default range: the whole card is offered.
    boxes.shots.push_back({FixedPart(orvane::IDS_SMALL_CARD_WHOLE_CARD_QUESTION), name("whole-card-question")});
    boxes.shots.push_back({FixedPart(orvane::IDS_BACKUP_COMPLETE), name("backup-complete")});
    QTest::mouseClick(w.ControlWidget(orvane::IDC_BACKUP_BUTTON), Qt::LeftButton);
    // Long enough for the status line to show the speed and the time left.
    QTest::qWait(2500);
    std::printf("status: %s\n", w.ItemText(orvane::IDC_STATUS).c_str());
    ok &= Shoot(w, name("backup-running"));
    ok &= RunsToTheEnd(w);
    ok &= Shoot(w, name("backup-done"));
    QTest::mouseClick(w.ControlWidget(orvane::IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  {
    orvane::CKestrelDlg dialog;
    dialog.DoModal();
  }

  // The image onto the second card, after the question that names it.
  orvane::ResetTransferState();
  ChooseCardKind(driver, orvane::IDC_SELECT_CFAST);
  driver.On(orvane::IDD_KESTREL_ATTENTION, [](orvane::fw::qt::QtDialogWindow& w) {
    QTest::mouseClick(w.ControlWidget(orvane::IDC_ATTENTION_OK), Qt::LeftButton);
  });
  driver.On(orvane::IDD_KESTREL_DIALOG, [&](orvane::fw::qt::QtDialogWindow& w) {
    auto* list = qobject_cast<QComboBox*>(w.ControlWidget(orvane::IDC_DRIVE_LIST));
    const int to = ItemOfDevice(list, storage, target.name());
    if (to < 0) {
      std::fprintf(stderr, "screenshot tour: %s is not listed\n", target.device().c_str());
      ok = false;
      QTest::mouseClick(w.ControlWidget(orvane::IDC_EXIT_BUTTON), Qt::LeftButton);
      return;
    }
    Choose(w, to);
    TypeImagePath(w, image);
    boxes.shots.push_back({FixedPart(orvane::IDS_RECOVERY_CONFIRM), name("recovery-question")});
    boxes.shots.push_back({FixedPart(orvane::IDS_RECOVERY_COMPLETE), name("recovery-complete")});
    QTest::mouseClick(w.ControlWidget(orvane::IDC_RECOVERY_BUTTON), Qt::LeftButton);
    ok &= RunsToTheEnd(w);
    ok &= Shoot(w, name("recovery-done"));
    QTest::mouseClick(w.ControlWidget(orvane::IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  {
    orvane::CKestrelDlg dialog;
    dialog.DoModal();
  }
  orvane::StartArgument.clear();
  orvane::SetStorage(nullptr);
  return ok && boxes.ok;
}

// Reads from `device` slowed to a card reader's pace for this process (the block I/O
// controller of cgroup v1 or v2), so that a backup runs long enough to be pictured with its
// speed. Best effort: where there is no such controller the backup just runs at full speed.
void ThrottleReads(const std::string& device, uint64_t bytes_per_second) {
  struct stat st;
  if (::stat(device.c_str(), &st) != 0) return;
  const std::string numbers =
      std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  const std::string pid = std::to_string(::getpid());
  const std::string v1 = "/sys/fs/cgroup/blkio/orvane-screenshot-tour";
  if (::mkdir(v1.c_str(), 0755) == 0 || errno == EEXIST) {
    std::ofstream(v1 + "/blkio.throttle.read_bps_device")
        << numbers << " " << bytes_per_second << "\n";
    std::ofstream(v1 + "/cgroup.procs") << pid << "\n";
    return;
  }
  const std::string v2 = "/sys/fs/cgroup/orvane-screenshot-tour";
  std::ofstream("/sys/fs/cgroup/cgroup.subtree_control") << "+io\n";
  if (::mkdir(v2.c_str(), 0755) == 0 || errno == EEXIST) {
    std::ofstream(v2 + "/io.max") << numbers << " rbps=" << bytes_per_second << "\n";
    std::ofstream(v2 + "/cgroup.procs") << pid << "\n";
  }
}

int RunLoopTour(const QDir& out) {
  const std::string why = orvane::testing::LoopDevicesUnavailable();
  if (!why.empty()) {
    std::fprintf(stderr, "screenshot tour: no block devices: %s\n", why.c_str());
    return 1;
  }
  constexpr uint64_t kCardSize = 256ull << 20;
  constexpr char kLayout[] = "label: dos\n,160M,83\n,,c\n";
  orvane::testing::LoopCard source(kCardSize, kLayout);
  orvane::testing::LoopCard target(kCardSize, kLayout);
  std::string mount_point;
  if (!source.ok() || !target.ok() || !source.Format(1, "mkfs.ext4") ||
      !source.Mount(1, &mount_point) || !FillCard(source, mount_point)) {
    std::fprintf(stderr, "screenshot tour: the cards cannot be made: %s%s\n",
                 source.error().c_str(), target.error().c_str());
    return 1;
  }
  ThrottleReads(source.device(), 40'000'000);
  orvane::fw::qt::QtPlatform platform;
  orvane::fw::SetPlatform(&platform);
  orvane::SetWorkerMessageBox([&platform](const std::string& text, const std::string& caption) {
    platform.PostWorkerMessageBox(text, caption);
  });
  orvane::testing::WindowDriver driver(platform);
  bool ok = LoopTour(out, orvane::Language::English, driver, source, target, mount_point);
  ok &= LoopTour(out, orvane::Language::Japanese, driver, source, target, mount_point);
  orvane::SetWorkerMessageBox(nullptr);
  orvane::fw::SetPlatform(nullptr);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--loop]\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (argc > 2 && std::strcmp(argv[2], "--loop") == 0) return RunLoopTour(out);

  QTemporaryDir demo;
  std::unique_ptr<orvane::StorageSystem> storage;
  if (!demo.isValid() || !orvane::WriteDemoCards(demo.path().toStdString()).ok() ||
      !orvane::OpenSimulatedStorage(demo.path().toStdString(), &storage).ok()) {
    std::fprintf(stderr, "screenshot tour: the demo cards cannot be made\n");
    return 1;
  }
  orvane::SetStorage(storage.get());

  orvane::fw::qt::QtPlatform platform;
  orvane::fw::SetPlatform(&platform);
  orvane::testing::WindowDriver driver(platform);
  bool ok = true;
  driver.On(orvane::IDD_KESTREL_SELECT, [&](orvane::fw::qt::QtDialogWindow& w) {
    ok &= Shoot(w, out.filePath("card-kind.png"));
    QTest::mouseClick(w.ControlWidget(orvane::IDC_SELECT_OK), Qt::LeftButton);
  });
  driver.On(orvane::IDD_KESTREL_ATTENTION, [&](orvane::fw::qt::QtDialogWindow& w) {
    ok &= Shoot(w, out.filePath("warning.png"));
    QTest::mouseClick(w.ControlWidget(orvane::IDC_ATTENTION_OK), Qt::LeftButton);
  });
  driver.On(orvane::IDD_KESTREL_DIALOG, [&](orvane::fw::qt::QtDialogWindow& w) {
    ok &= Shoot(w, out.filePath("main-window.png"));
    QTest::mouseClick(w.ControlWidget(orvane::IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  {
    orvane::CKestrelDlg dialog;
    dialog.DoModal();
  }
  ok &= driver.Shown().size() == 3;

  // A compressed, verified backup of the SD card, pictured once it has ended.
  BoxAnswerer boxes;
  orvane::ResetTransferState();
  ChooseSdCard(driver);
  driver.On(orvane::IDD_KESTREL_DIALOG, [&](orvane::fw::qt::QtDialogWindow& w) {
    QTest::mouseClick(w.ControlWidget(orvane::IDC_BACKUP_BUTTON), Qt::LeftButton);
    std::printf("status: %s\n", w.ItemText(orvane::IDC_STATUS).c_str());
    ok &= RunsToTheEnd(w);
    ok &= Shoot(w, out.filePath("backup-done.png"));
    QTest::mouseClick(w.ControlWidget(orvane::IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  {
    orvane::CKestrelDlg dialog;
    dialog.DoModal();
  }
  // The image back onto the card.
  orvane::ResetTransferState();
  ChooseSdCard(driver);
  driver.On(orvane::IDD_KESTREL_DIALOG, [&](orvane::fw::qt::QtDialogWindow& w) {
    QTest::mouseClick(w.ControlWidget(orvane::IDC_RECOVERY_BUTTON), Qt::LeftButton);
    ok &= RunsToTheEnd(w);
    QTest::mouseClick(w.ControlWidget(orvane::IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  {
    orvane::CKestrelDlg dialog;
    dialog.DoModal();
  }
  orvane::fw::SetPlatform(nullptr);
  orvane::SetStorage(nullptr);
  return ok ? 0 : 1;
}
