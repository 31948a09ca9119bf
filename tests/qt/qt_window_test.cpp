// Risk: the Qt window does not match its template (a control missing, misplaced or of the
// wrong kind), closes on Enter, Escape or the close request, or a second copy of the
// program opens a second window instead of bringing the first one forward.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#include "app/kestrel_app.h"
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "framework/qt/qt_animation.h"
#include "qt/qt_test_support.h"
#include "qt/qt_window_fixture.h"
#include "resources/resource_ids.h"
#include "support/simulated_cards.h"

namespace orvane {
namespace {

using fw::ControlKind;
using fw::qt::QtDialogWindow;

class QtWindowTest : public testing::QtWindowFixture<> {};

bool HasKind(QWidget* w, ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton: return qobject_cast<QPushButton*>(w) != nullptr;
    case ControlKind::CheckBox: return qobject_cast<QCheckBox*>(w) != nullptr;
    case ControlKind::RadioButton: return qobject_cast<QRadioButton*>(w) != nullptr;
    case ControlKind::Edit: return qobject_cast<QLineEdit*>(w) != nullptr;
    case ControlKind::ComboBox: return qobject_cast<QComboBox*>(w) != nullptr;
    case ControlKind::Static: return qobject_cast<QLabel*>(w) != nullptr;
    case ControlKind::GroupBox: return qobject_cast<QGroupBox*>(w) != nullptr;
    case ControlKind::Progress: return qobject_cast<QProgressBar*>(w) != nullptr;
    case ControlKind::Animation:
      return dynamic_cast<fw::qt::AnimationControl*>(w) != nullptr;
  }
  return false;
}

// Every addressed control of the template exists at its id, of its kind, where the
// template puts it.
void ExpectBuiltFromTemplate(QtDialogWindow& w) {
  const fw::DialogTemplate& t = w.Template();
  const fw::qt::DialogUnits& u = w.Units();
  EXPECT_EQ(w.size(), QSize(u.X(t.width), u.Y(t.height)));
  for (const fw::ControlTemplate& c : t.controls) {
    if (c.id == fw::kNoControlId) continue;
    SCOPED_TRACE(c.id);
    QWidget* widget = w.ControlWidget(c.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(HasKind(widget, c.kind));
    EXPECT_EQ(widget->pos(), QPoint(u.X(c.x), u.Y(c.y)));
    EXPECT_EQ(widget->width(), u.X(c.width));
    if (c.kind != ControlKind::ComboBox) {
      EXPECT_EQ(widget->height(), u.Y(c.height));
    }
  }
}

// The drive list names a card by volume, model, size and kind: the closed box shows such an
// item whole, and the open list is as wide as its longest item.
void ExpectDriveItemsShownWhole(QtDialogWindow& w) {
  auto* combo = qobject_cast<QComboBox*>(w.ControlWidget(IDC_DRIVE_LIST));
  ASSERT_NE(combo, nullptr);
  const int before = combo->currentIndex();
  const std::string typical[] = {"sdb1  SanDisk SDDR-113, 7.46GB, USB (Disk 1)",
                                 "mmcblk0p1  SD16G, 14.84GB, SD/MMC (Disk 2)",
                                 "sdc1  ATA WDC WD10EZEX, 931.51GB, internal (Disk 3)"};
  const std::string longest = "sdd1  Generic- USB3.0 CRW -SD/MS, 29.72GB, USB (Disk 4)";
  for (const std::string& item : typical) {
    SCOPED_TRACE(item);
    combo->setCurrentIndex(w.ComboAddString(IDC_DRIVE_LIST, item));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = combo->currentText();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                       combo);
    EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->currentText()), field.width());
  }
  w.ComboAddString(IDC_DRIVE_LIST, longest);
  EXPECT_GE(combo->view()->minimumWidth(),
            combo->view()->fontMetrics().horizontalAdvance(QString::fromStdString(longest)));
  for (int i = combo->count() - 1; i > before; --i) combo->removeItem(i);
  combo->setCurrentIndex(before);
}

TEST_F(QtWindowTest, MainWindowIsBuiltFromItsTemplateAndClosesOnlyThroughExit) {
  testing::WindowDriver driver(platform_);
  driver.On(IDD_KESTREL_SELECT, [](QtDialogWindow& w) {
    ExpectBuiltFromTemplate(w);
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_OK), Qt::LeftButton);
  });
  driver.On(IDD_KESTREL_ATTENTION, [](QtDialogWindow& w) {
    ExpectBuiltFromTemplate(w);
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);  // no caption bar
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.Ended());
    // The OK button has the focus: Enter closes the warning.
    ASSERT_EQ(w.focusWidget(), w.ControlWidget(IDC_ATTENTION_OK));
    QTest::keyClick(w.focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(w.Ended());
  });
  bool stayed_open = false;
  driver.On(IDD_KESTREL_DIALOG, [&](QtDialogWindow& w) {
    ExpectBuiltFromTemplate(w);
    EXPECT_EQ(w.windowTitle(), "Orvane Backup & Recovery");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    auto* backup = qobject_cast<QPushButton*>(w.ControlWidget(IDC_BACKUP_BUTTON));
    EXPECT_FALSE(backup->icon().isNull());
    // The 104 x 55 picture inside the button's edge, at its own proportions.
    EXPECT_GE(backup->iconSize().width(), 96);
    EXPECT_LE(backup->iconSize().width(), 104);
    EXPECT_NEAR(backup->iconSize().height(), backup->iconSize().width() * 55 / 104, 1);
    EXPECT_TRUE(backup->text().isEmpty());  // a picture button draws no text
    EXPECT_EQ(w.ItemText(IDC_FILE_NAME), "C:\\Drive.bin");
    EXPECT_EQ(w.ItemText(IDC_CARD_KIND), "CFast card");
    EXPECT_EQ(w.ComboGetCurSel(IDC_DRIVE_LIST), 0);
    EXPECT_EQ(w.ControlWidget(IDC_BACKUP_BUTTON)->toolTip(), "Backup of the drive is made.");
    ExpectDriveItemsShownWhole(w);

    w.ControlWidget(IDC_FILE_NAME)->setFocus();
    QTest::keyClick(w.ControlWidget(IDC_FILE_NAME), Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_F1);
    w.close();
    QTest::qWait(50);
    stayed_open = w.isVisible() && !w.Ended();
    QTest::mouseClick(w.ControlWidget(IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  CKestrelDlg dialog;
  EXPECT_EQ(dialog.DoModal(), fw::kIdCancel);
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(driver.Shown(), (std::vector<int>{IDD_KESTREL_SELECT, IDD_KESTREL_ATTENTION,
                                              IDD_KESTREL_DIALOG}));
}

TEST_F(QtWindowTest, CardKindDialogIgnoresEscapeAndCloseAndCancelEndsTheProgram) {
  testing::WindowDriver driver(platform_);
  bool stayed_open = false;
  driver.On(IDD_KESTREL_SELECT, [&](QtDialogWindow& w) {
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(w.focusWidget(), Qt::Key_Return);  // a choice has the focus
    w.close();
    QTest::qWait(50);
    stayed_open = w.isVisible() && !w.Ended();
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_SD), Qt::LeftButton);
    EXPECT_FALSE(w.IsChecked(IDC_SELECT_CFAST));
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_CANCEL), Qt::LeftButton);
  });
  CKestrelDlg dialog;
  EXPECT_EQ(dialog.DoModal(), fw::kIdCancel);
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(driver.Shown(), std::vector<int>{IDD_KESTREL_SELECT});  // no main window
}

TEST_F(QtWindowTest, SecondCopyEndsSilentlyAndRaisesTheFirst) {
  // Markers and sockets live in the session's runtime folder and are named after its
  // display: a private folder keeps this test apart from any copy of the program the user
  // runs.
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QByteArray old_runtime_dir = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray old_display = qgetenv("DISPLAY");
  const QByteArray old_wayland = qgetenv("WAYLAND_DISPLAY");
  qputenv("XDG_RUNTIME_DIR", temp.path().toUtf8());
  qputenv("DISPLAY", ":3");
  qunsetenv("WAYLAND_DISPLAY");

  bool already = true;
  std::string error;
  auto marker = platform_.CreateInstanceMarker(kInstanceMarkerName, &already, &error);
  ASSERT_NE(marker, nullptr) << error;
  ASSERT_FALSE(already);
  QWidget first;
  first.setWindowTitle(kMainWindowCaption);
  first.show();
  first.showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isMinimized(); }, 2000));

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", temp.path());
  env.insert("DISPLAY", ":3");
  env.remove("WAYLAND_DISPLAY");
  env.remove("PKEXEC_UID");
  env.remove("SUDO_UID");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.start(ORVANE_BINARY, {"--demo"});
  ASSERT_TRUE(second.waitForStarted(5000));
  // The event loop must run to answer the second copy.
  const bool ended = QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
  if (!ended) {
    second.kill();
    second.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "the second copy did not end";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !first.isMinimized(); }, 2000));
  EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
  EXPECT_TRUE(second.readAllStandardError().isEmpty());

  // Once the first copy has ended, the next start holds the marker itself.
  marker.reset();
  auto next = platform_.CreateInstanceMarker(kInstanceMarkerName, &already, &error);
  EXPECT_FALSE(already);
  qputenv("XDG_RUNTIME_DIR", old_runtime_dir);
  qputenv("DISPLAY", old_display);
  if (!old_wayland.isNull()) qputenv("WAYLAND_DISPLAY", old_wayland);
}

}  // namespace
}  // namespace orvane
