// Risk: the question before a card is overwritten looks like any notice (the information
// icon) and says Yes to Enter, so that a technician confirms the loss of a mounted card's
// files without reading; or the box does not name the card's volumes at all.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "framework/qt/qt_dialog_window.h"
#include "qt/qt_test_support.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "support/simulated_cards.h"

namespace orvane {
namespace {

using fw::qt::QtDialogWindow;

constexpr char kDisks[] =
    "current-directory C:\\Work\n"
    "disk 0 file=system.img size=67108864\n"
    "volume C disk=0 type=fixed root=drive-c\n"
    "disk 1 file=card.img size=8388608 removable=yes\n"
    "volume E disk=1 type=removable fs=vfat label=BOOT mount=/media/tech/BOOT\n";

// What a box showed, seen while it was open.
struct SeenBox {
  std::string title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool no_is_default = false;
};

TEST(QtRecoveryConfirmation, WarnsNamesTheVolumesAndEnterAnswersNo) {
  testing::EnsureQtApplication();
  ResetTransferState();
  SetLanguage(Language::English);
  fw::qt::QtPlatform platform;
  fw::SetPlatform(&platform);
  testing::SimulatedCards cards(kDisks);
  cards.WriteFile("drive-c/image.bin", 0, testing::PatternBytes(1 << 20, 5));
  StartArgument = "MODE=ALL";

  // Every box is recorded and answered with Enter alone, as a hurried user would.
  std::vector<SeenBox> boxes;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    SeenBox seen{
        box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
        box->defaultButton() != nullptr && box->defaultButton() == box->button(QMessageBox::No)};
    boxes.push_back(seen);
    QTest::keyClick(box, Qt::Key_Return);
  });
  answer.start(20);

  testing::WindowDriver driver(platform);
  driver.On(IDD_KESTREL_SELECT, [](QtDialogWindow& w) {
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_SD), Qt::LeftButton);
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_OK), Qt::LeftButton);
  });
  uint8_t state_after = 0xFF;
  driver.On(IDD_KESTREL_DIALOG, [&](QtDialogWindow& w) {
    w.SetItemText(IDC_FILE_NAME, "C:\\image.bin");
    QTest::mouseClick(w.ControlWidget(IDC_RECOVERY_BUTTON), Qt::LeftButton);
    state_after = TransferState.load();
    QTest::mouseClick(w.ControlWidget(IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  {
    CKestrelDlg dialog;
    dialog.DoModal();
  }
  answer.stop();

  ASSERT_EQ(boxes.size(), 1u);
  const SeenBox& box = boxes[0];
  EXPECT_EQ(box.title, "Message");
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_TRUE(box.no_is_default);
  EXPECT_EQ(box.text.rfind("Data will be recovered in the card.img (", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("\n  E \"BOOT\" (vfat) mounted at /media/tech/BOOT\n"), std::string::npos)
      << box.text;
  EXPECT_NE(box.text.find(LoadText(IDS_CARD_WILL_BE_ERASED)), std::string::npos);
  EXPECT_EQ(state_after, StateIdle) << "Enter said Yes to the overwrite";
  EXPECT_TRUE(cards.ReadWholeFile("card.img") == std::vector<uint8_t>(8388608, 0))
      << "the card was written";

  fw::SetPlatform(nullptr);
  SetStorage(nullptr);
  StartArgument.clear();
  ResetTransferState();
}

}  // namespace
}  // namespace orvane
