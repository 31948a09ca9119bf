#include "ui/command_support.h"

#include "resources/resource_ids.h"
#include "ui/control_states.h"

namespace orvane {

std::vector<std::string> ActiveCardVolumes;

bool SelectedDrive(const fw::Window& window, DriveEntry* entry) {
  const int selected = window.ComboGetCurSel(IDC_DRIVE_LIST);
  if (selected < 0 || static_cast<size_t>(selected) >= DriveTable.size()) return false;
  *entry = DriveTable[static_cast<size_t>(selected)];
  return true;
}

std::vector<std::string> VolumesOfDisk(int disk_number) {
  std::vector<std::string> volumes;
  for (const DriveEntry& entry : DriveTable) {
    if (entry.disk_number == disk_number && entry.HasVolume()) volumes.push_back(entry.volume);
  }
  return volumes;
}

void ShowStepBox(fw::Window& window, const StepResult& step) {
  switch (step.box) {
    case BoxKind::Failure:
      ShowFailure(window, step.text);
      break;
    case BoxKind::Notice:
      ShowNotice(window, step.text);
      break;
    case BoxKind::None:
      break;
  }
}

std::string ImagePathFromField(const fw::Window& window) {
  // Taken whole: a path cut to a length would name another file, and the one cut inside a
  // character no file at all. A path the system cannot take is refused where the file is
  // made or opened, with its box.
  return window.ItemText(IDC_FILE_NAME);
}

}  // namespace orvane
