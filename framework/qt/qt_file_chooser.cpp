#include "framework/qt/qt_file_chooser.h"

#include <QFileInfo>

#include "framework/qt/qt_message_box.h"
#include "resources/strings/string_table.h"

namespace orvane::fw::qt {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

QStringList ChooserFilters(const FileDialogRequest& request) {
  // Each filter is "LABEL (PATTERN)": the chooser shows the label alone (its details are
  // hidden) and applies the pattern in the last parentheses. "*.*" means every file, as
  // on Windows, where Qt would take it for names with a dot only.
  QStringList filters;
  for (const auto& [label, pattern] : request.filters) {
    const QString applied = pattern == "*.*" ? QStringLiteral("*") : Q(pattern);
    filters << QStringLiteral("%1 (%2)").arg(Q(label), applied);
  }
  return filters;
}

std::unique_ptr<QFileDialog> MakeFileChooser(const FileDialogRequest& request, QWidget* owner) {
  auto chooser = std::make_unique<QFileDialog>(owner);
  chooser->setAcceptMode(QFileDialog::AcceptOpen);
  chooser->setFileMode(request.prompt_to_create ? QFileDialog::AnyFile
                                                : QFileDialog::ExistingFile);
  chooser->setOption(QFileDialog::HideNameFilterDetails);
  chooser->setNameFilters(ChooserFilters(request));
  if (!request.initial_name.empty()) chooser->selectFile(Q(request.initial_name));
  return chooser;
}

bool RunFileChooser(QFileDialog& chooser, std::string* path) {
  const bool ask_before_new = chooser.fileMode() == QFileDialog::AnyFile;
  for (;;) {
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
    const QString chosen = chooser.selectedFiles().first();
    bool take = QFileInfo::exists(chosen) || !ask_before_new;
    if (!take) {
      const std::string question =
          FormatText(LoadText(IDS_CREATE_FILE_QUESTION).c_str(), chosen.toUtf8().constData());
      const QString caption =
          chooser.parentWidget() ? chooser.parentWidget()->windowTitle() : chooser.windowTitle();
      auto box = MakeMessageBox(Q(question), caption,
                                kBoxYesNo | kBoxIconInformation, &chooser);
      take = RunMessageBox(*box) == kIdYes;
    }
    if (take) {
      *path = chosen.toUtf8().toStdString();
      return true;
    }
  }
}

}  // namespace orvane::fw::qt
