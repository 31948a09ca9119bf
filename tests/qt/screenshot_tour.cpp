// Opens the program's windows in order on demo cards and saves a picture of each, with its
// window frame, into the folder given as the first argument; then runs a compressed backup
// of the demo SD card and its recovery as a user would, pictures the window after the
// backup, and prints every status and box text it saw. Run under an X server with a
// window manager (scripts/screenshots.sh).
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "framework/qt/qt_platform.h"
#include "qt/qt_test_support.h"
#include "resources/resource_ids.h"
#include "storage/simulated/simulated_storage.h"

namespace {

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
  const QRect frame = window.frameGeometry();
  const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                   frame.height());
  const bool saved = shot.save(file);
  std::printf("%s %s (%dx%d)\n", saved ? "saved" : "FAILED", qPrintable(file), frame.width(),
              frame.height());
  return saved;
}

// Answers each message box as it opens (Yes to a question, OK otherwise) and prints it.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      std::printf("box \"%s\": %s\n", qPrintable(box->windowTitle()),
                  qPrintable(box->text().replace('\n', "\\n")));
      QAbstractButton* button = box->button(QMessageBox::Yes);
      if (!button) button = box->button(QMessageBox::Ok);
      QTest::mouseClick(button, Qt::LeftButton);
    });
    timer_.start(100);
  }

 private:
  QTimer timer_;
};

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

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));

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
