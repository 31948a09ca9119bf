#include "framework/file_dialog.h"

#include "resources/strings/string_table.h"

namespace orvane::fw {

std::string FileDialogTitle(FileDialogPurpose purpose) {
  return LoadText(purpose == FileDialogPurpose::Save ? IDS_CHOOSER_SAVE : IDS_CHOOSER_OPEN);
}

std::string FolderOfPath(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) {
    // "C:a.bin" is a name in drive C's current folder.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
  }
  // The root keeps its separator: "/" and "C:\" are folders, "" and "C:" are not the same.
  const bool root = separator == 0 || (separator == 2 && path[1] == ':');
  return path.substr(0, root ? separator + 1 : separator);
}

}  // namespace orvane::fw
