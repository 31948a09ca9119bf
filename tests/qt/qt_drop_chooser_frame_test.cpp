// Risk: a file dropped on the file name field is inserted into its text as an address
// instead of naming the image; the file chooser starts without the initial name "*.bin" or
// shows its filters doubled ("bin( *.bin ) (*.bin)"); a window or a box of the program
// offers a close, minimise or maximise button, or stays hidden once a window manager has
// minimised it all the same.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "framework/qt/qt_file_chooser.h"
#include "framework/qt/qt_message_box.h"
#include "qt/qt_test_support.h"
#include "qt/qt_window_fixture.h"
#include "resources/resource_ids.h"
#include "support/simulated_cards.h"

namespace orvane {
namespace {

using fw::qt::QtDialogWindow;

constexpr Qt::WindowFlags kFrameButtons = Qt::WindowCloseButtonHint |
                                          Qt::WindowMinimizeButtonHint |
                                          Qt::WindowMaximizeButtonHint |
                                          Qt::WindowSystemMenuHint;

class QtDropChooserFrameTest : public testing::QtWindowFixture<> {};

// Sends a drop of `paths` straight to `target`, as the window system delivers it there.
void DropOn(QWidget* target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  data.setUrls(urls);
  const QPointF at = QRectF(target->rect()).center();
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

TEST_F(QtDropChooserFrameTest, DropsOnAnyControlNameTheImageAndFramesOfferNoWindowButtons) {
  testing::WindowDriver driver(platform_);
  driver.On(IDD_KESTREL_SELECT, [](QtDialogWindow& w) {
    EXPECT_EQ(w.windowFlags() & kFrameButtons, Qt::WindowFlags());
    EXPECT_EQ(w.windowFlags() & fw::qt::kTitleOnlyFrame, fw::qt::kTitleOnlyFrame);
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_OK), Qt::LeftButton);
  });
  driver.On(IDD_KESTREL_ATTENTION, [](QtDialogWindow& w) {
    EXPECT_EQ(w.windowFlags() & kFrameButtons, Qt::WindowFlags());
    QTest::mouseClick(w.ControlWidget(IDC_ATTENTION_OK), Qt::LeftButton);
  });
  std::vector<std::string> after_drops;
  driver.On(IDD_KESTREL_DIALOG, [&](QtDialogWindow& w) {
    EXPECT_EQ(w.windowFlags() & kFrameButtons, Qt::WindowFlags());
    EXPECT_EQ(w.windowFlags() & fw::qt::kTitleOnlyFrame, fw::qt::kTitleOnlyFrame);
    auto* field = qobject_cast<QLineEdit*>(w.ControlWidget(IDC_FILE_NAME));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->acceptDrops());
    // On the field itself, three files: the first one's path, nothing of the old text.
    DropOn(field, {"/media/cards/cardA.zip", "/media/cards/cardB.zip", "/tmp/c.bin"});
    after_drops.push_back(w.ItemText(IDC_FILE_NAME));
    // On another control and on the window's own surface.
    DropOn(w.ControlWidget(IDC_DRIVE_LIST), {"/media/cards/cardB.img"});
    after_drops.push_back(w.ItemText(IDC_FILE_NAME));
    DropOn(&w, {"/media/cards/folder"});
    after_drops.push_back(w.ItemText(IDC_FILE_NAME));
    // A window manager that minimises the window anyway: it comes back by itself.
    w.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.isMinimized(); }, 5000));
    QTest::mouseClick(w.ControlWidget(IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  CKestrelDlg dialog;
  EXPECT_EQ(dialog.DoModal(), fw::kIdCancel);
  EXPECT_EQ(after_drops, (std::vector<std::string>{"/media/cards/cardA.zip",
                                                   "/media/cards/cardB.img",
                                                   "/media/cards/folder"}));
}

TEST_F(QtDropChooserFrameTest, ChooserStartsAtStarDotBinWithTheFiltersAsTheyRead) {
  fw::FileDialogRequest request;
  request.initial_name = "*.bin";
  request.filters = {{"bin( *.bin )", "*.bin"}, {"img( *.img )", "*.img"}, {"all( *.* )", "*.*"}};
  auto chooser = fw::qt::MakeFileChooser(request, nullptr);
  chooser->setOption(QFileDialog::DontUseNativeDialog);
  chooser->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));

  auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "*.bin");
  auto* types = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  QStringList shown;
  for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
  EXPECT_EQ(shown, (QStringList{"bin( *.bin )", "img( *.img )", "all( *.* )"}));
  EXPECT_EQ(types->currentText(), "bin( *.bin )");
  // The pattern read out of the label's parentheses is the one the list applies.
  auto* model = chooser->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->nameFilters(), QStringList{"*.bin"});
  // "all( *.* )" shows every file, also one without a dot in its name, as on Windows.
  chooser->selectNameFilter(chooser->nameFilters().at(2));
  EXPECT_EQ(types->currentText(), "all( *.* )");
  EXPECT_EQ(model->nameFilters(), QStringList{"*"});
  chooser->hide();
}

}  // namespace
}  // namespace orvane
