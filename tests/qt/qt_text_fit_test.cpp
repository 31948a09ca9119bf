// Risk: a text of a window or a message box is cut or runs out of its control (a label, a
// button, a check box, a group box's title, the drive list's current text, a box's message or
// button) in either language, at the normal or the doubled scale (run again by CTest with
// QT_SCALE_FACTOR=2); or a box keeps its English buttons in Japanese.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "framework/qt/qt_message_box.h"
#include "qt/qt_test_support.h"
#include "qt/qt_window_fixture.h"
#include "resources/resource_ids.h"
#include "resources/strings/string_table.h"
#include "support/simulated_cards.h"

namespace orvane {
namespace {

using fw::qt::QtDialogWindow;

// Where a text (of one or more lines) does not fit in `room`: empty when it does.
std::string Misfit(const QString& what, const QString& text, const QFont& font,
                   const QRect& room) {
  if (text.isEmpty()) return {};
  const QFontMetrics metrics(font);
  const QSize need = metrics.size(0, text);
  if (need.width() <= room.width() && need.height() <= room.height()) return {};
  return QStringLiteral("%1 \"%2\" needs %3x%4 px, has %5x%6")
      .arg(what, text)
      .arg(need.width())
      .arg(need.height())
      .arg(room.width())
      .arg(room.height())
      .toStdString();
}

// Where a label's wrapped text does not fit: empty when it does.
std::string WrappedMisfit(const QString& what, QLabel& label) {
  const int need = label.heightForWidth(label.width());
  if (need <= label.height()) return {};
  return QStringLiteral("%1 \"%2\" needs %3 px down, has %4")
      .arg(what, label.text())
      .arg(need)
      .arg(label.height())
      .toStdString();
}

// Every text of `widget` and the controls in it measured against the room its control gives
// it; one line per text that does not fit.
std::vector<std::string> Misfits(QWidget& top) {
  std::vector<std::string> found;
  auto note = [&found](std::string misfit) {
    if (!misfit.empty()) found.push_back(std::move(misfit));
  };
  QList<QWidget*> widgets = top.findChildren<QWidget*>();
  widgets.prepend(&top);
  for (QWidget* w : widgets) {
    if (!w->isVisible()) continue;
    const QString name = w->objectName();
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->pixmap().isNull()) {
        const QSize picture = label->pixmap().deviceIndependentSize().toSize();
        if (picture.width() > label->width() || picture.height() > label->height()) {
          note(QStringLiteral("picture of %1 is %2x%3 px, has %4x%5")
                   .arg(name)
                   .arg(picture.width())
                   .arg(picture.height())
                   .arg(label->width())
                   .arg(label->height())
                   .toStdString());
        }
      } else {
        note(label->wordWrap()
                 ? WrappedMisfit(name, *label)
                 : Misfit(name, label->text(), label->font(), label->contentsRect()));
      }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      QStyleOptionButton option;
      option.initFrom(button);
      const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      note(Misfit(name, button->text(), button->font(), room));
      if (!button->icon().isNull() && (button->iconSize().width() > room.width() ||
                                       button->iconSize().height() > room.height())) {
        note(name.toStdString() + ": picture larger than the button");
      }
    } else if (auto* check = qobject_cast<QAbstractButton*>(w)) {
      QStyleOptionButton option;
      option.initFrom(check);
      const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
      const QRect room = style->subElementRect(
          radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, check);
      note(Misfit(name, check->text(), check->font(), room));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      if (box->title().isEmpty()) continue;
      QStyleOptionGroupBox option;
      option.initFrom(box);
      option.text = box->title();
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      const QRect room =
          style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
      note(Misfit(name, box->title(), box->font(), room.intersected(box->rect())));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = combo->isEditable();
      const QRect room = style->subControlRect(QStyle::CC_ComboBox, &option,
                                               QStyle::SC_ComboBoxEditField, combo);
      note(Misfit(name, combo->currentText(), combo->font(), room));
    }
  }
  return found;
}

struct FitCase {
  const char* name;
  Language language;
  int template_id;
};

class TextFitTest : public testing::QtWindowFixture<::testing::TestWithParam<FitCase>> {
 protected:
  void SetUp() override {
    QtWindowFixture::SetUp();
    saved_language_ = CurrentLanguage();
    SetLanguage(GetParam().language);
  }
  void TearDown() override {
    QtWindowFixture::TearDown();
    SetLanguage(saved_language_);
  }

  Language saved_language_ = Language::English;
};

// Runs the program's windows up to the case's dialog and measures every text in it, also the
// texts the main window shows later (a full percentage, the longest status line, the other
// card kind).
TEST_P(TextFitTest, NoTextIsCutOrRunsOutOfItsControl) {
  const int wanted = GetParam().template_id;
  std::vector<std::string> misfits;
  bool measured = false;
  auto measure = [&](QtDialogWindow& w) {
    if (w.Template().id != wanted) return;
    measured = true;
    misfits = Misfits(w);
    if (wanted != IDD_KESTREL_DIALOG) return;
    for (const char* status : {"Failed to read the device information.", "Reading is completed.",
                               "Writing is completed."}) {
      w.SetItemText(IDC_STATUS, status);
      w.SetItemText(IDC_PERCENT, "100");
      w.SetItemText(IDC_CARD_KIND, "CFast card");
      for (std::string& m : Misfits(w)) misfits.push_back(std::move(m));
    }
  };
  testing::WindowDriver driver(platform_);
  driver.On(IDD_KESTREL_SELECT, [&](QtDialogWindow& w) {
    measure(w);
    QTest::mouseClick(w.ControlWidget(IDC_SELECT_OK), Qt::LeftButton);
  });
  driver.On(IDD_KESTREL_ATTENTION, [&](QtDialogWindow& w) {
    measure(w);
    QTest::mouseClick(w.ControlWidget(IDC_ATTENTION_OK), Qt::LeftButton);
  });
  driver.On(IDD_KESTREL_DIALOG, [&](QtDialogWindow& w) {
    measure(w);
    QTest::mouseClick(w.ControlWidget(IDC_EXIT_BUTTON), Qt::LeftButton);
  });
  CKestrelDlg dialog;
  EXPECT_EQ(dialog.DoModal(), fw::kIdCancel);
  ASSERT_TRUE(measured);
  for (const std::string& m : misfits) ADD_FAILURE() << m;
}

INSTANTIATE_TEST_SUITE_P(
    DialogsInBothLanguages, TextFitTest,
    ::testing::Values(FitCase{"CardKindEnglish", Language::English, IDD_KESTREL_SELECT},
                      FitCase{"CardKindJapanese", Language::Japanese, IDD_KESTREL_SELECT},
                      FitCase{"WarningEnglish", Language::English, IDD_KESTREL_ATTENTION},
                      FitCase{"WarningJapanese", Language::Japanese, IDD_KESTREL_ATTENTION},
                      FitCase{"MainWindowEnglish", Language::English, IDD_KESTREL_DIALOG},
                      FitCase{"MainWindowJapanese", Language::Japanese, IDD_KESTREL_DIALOG}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

struct BoxCase {
  const char* name;
  Language language;
  uint32_t style;
  const char* yes_or_ok;  // the first button's text
  const char* no;         // nullptr for a box with one button
};

class MessageBoxTextTest : public ::testing::TestWithParam<BoxCase> {
 protected:
  void SetUp() override {
    testing::EnsureQtApplication();
    saved_language_ = CurrentLanguage();
    SetLanguage(GetParam().language);
  }
  void TearDown() override { SetLanguage(saved_language_); }
  Language saved_language_ = Language::English;
};

// The window's longest questions and failures, as the boxes show them.
TEST_P(MessageBoxTextTest, ButtonsSpeakTheLanguageAndEveryTextFits) {
  const BoxCase& c = GetParam();
  for (int id : {IDS_RECOVERY_TOO_LARGE, IDS_QUIT_AND_EJECT, IDS_RECOVERY_CONFIRM,
                 IDS_HIBERNATION_WARNING, IDS_REASON_IMAGE_NOT_PLANNED_SIZE}) {
    SCOPED_TRACE(id);
    auto box = fw::qt::MakeMessageBox(QString::fromStdString(LoadText(id)),
                                      QStringLiteral("Message"), c.style, nullptr);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), c.no ? 2 : 1);
    QAbstractButton* first = box->button(c.no ? QMessageBox::Yes : QMessageBox::Ok);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text().toStdString(), c.yes_or_ok);
    if (c.no) EXPECT_EQ(box->button(QMessageBox::No)->text().toStdString(), c.no);
    // No close, minimise or maximise button on the frame.
    EXPECT_EQ(box->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                    Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint),
              Qt::WindowFlags());
    EXPECT_TRUE(box->windowFlags() & Qt::CustomizeWindowHint);
    for (const std::string& m : Misfits(*box)) ADD_FAILURE() << m;
    box->hide();
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, MessageBoxTextTest,
    ::testing::Values(
        BoxCase{"QuestionEnglish", Language::English, fw::kBoxYesNo | fw::kBoxIconInformation,
                "Yes", "No"},
        BoxCase{"QuestionJapanese", Language::Japanese, fw::kBoxYesNo | fw::kBoxIconInformation,
                "はい", "いいえ"},
        BoxCase{"FailureEnglish", Language::English, fw::kBoxOk | fw::kBoxIconError, "OK",
                nullptr},
        BoxCase{"FailureJapanese", Language::Japanese, fw::kBoxOk | fw::kBoxIconError, "OK",
                nullptr}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
