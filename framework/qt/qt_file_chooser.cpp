#include "framework/qt/qt_file_chooser.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include "framework/file_dialog.h"
#include "framework/qt/qt_message_box.h"
#include "resources/strings/string_table.h"

namespace orvane::fw::qt {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The toolkit's own chooser (used where the desktop offers none, as for a program run
// through pkexec) sizes its detail columns for a short date and is small by default: a
// locale's longer date, or a long size, was cut. Its columns now take the width of what
// they show, and the chooser is wide enough for them beside the name and the side bar.
void ShowColumnsWhole(QFileDialog& chooser) {
  const QFontMetrics metrics(chooser.font());
  chooser.setMinimumSize(metrics.averageCharWidth() * 100, metrics.height() * 26);
  chooser.resize(chooser.minimumSize().expandedTo(chooser.sizeHint()));
  auto* details = chooser.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!details) return;  // the desktop's own chooser
  QHeaderView* header = details->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column) {
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
}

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

QString ChooserStartFolder(const FileDialogRequest& request) {
  // A relative name is read against the current folder, as the commands read it.
  const std::string folder = FolderOfPath(request.start_path);
  if (!request.start_path.empty()) {
    const QFileInfo info(folder.empty() ? QDir::currentPath() : Q(folder));
    if (info.isDir()) return info.absoluteFilePath();
  }
  return QDir::homePath();
}

std::unique_ptr<QFileDialog> MakeFileChooser(const FileDialogRequest& request, QWidget* owner) {
  auto chooser = std::make_unique<QFileDialog>(owner);
  const bool save = request.purpose == FileDialogPurpose::Save;
  chooser->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The command that writes the file asks before it replaces one; the chooser does not ask
  // a second time.
  if (save) chooser->setOption(QFileDialog::DontConfirmOverwrite);
  chooser->setFileMode(request.prompt_to_create ? QFileDialog::AnyFile
                                                : QFileDialog::ExistingFile);
  const QString title = Q(FileDialogTitle(request.purpose));
  chooser->setWindowTitle(title);
  chooser->setLabelText(QFileDialog::Accept, title);
  chooser->setOption(QFileDialog::HideNameFilterDetails);
  chooser->setNameFilters(ChooserFilters(request));
  chooser->setDirectory(ChooserStartFolder(request));
  if (!request.initial_name.empty()) chooser->selectFile(Q(request.initial_name));
  ShowColumnsWhole(*chooser);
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
