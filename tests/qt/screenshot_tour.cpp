// Opens the program's windows in order on demo cards and saves a picture of each, with its
// window frame, into the folder given as the first argument. Run under an X server with a
// window manager (scripts/screenshots.sh).
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/framework/qt/qt_platform.h"
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "qt/qt_test_support.h"
#include "resources/resource_ids.h"
#include "storage/simulated/simulated_storage.h"

namespace {

bool Shoot(QWidget& window, const QString& file) {
  QTest::qWait(900);  // let the window manager frame and paint the window
  const QRect frame = window.frameGeometry();
  const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                   frame.height());
  const bool saved = shot.save(file);
  std::printf("%s %s (%dx%d)\n", saved ? "saved" : "FAILED", qPrintable(file), frame.width(),
              frame.height());
  return saved;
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
  orvane::CKestrelDlg dialog;
  dialog.DoModal();
  orvane::fw::SetPlatform(nullptr);
  orvane::SetStorage(nullptr);
  return ok && driver.Shown().size() == 3 ? 0 : 1;
}
