// What the main window's handlers share: the two timers, the selected drive and its disk's
// volumes, and the box of a command step that stopped.
#pragma once

#include <string>
#include <vector>

#include "commands/step_result.h"
#include "framework/window.h"
#include "storage/drive_list.h"

namespace orvane {

// Timer ids: a backup and a recovery each poll their worker once a second. Once the
// counter is zero they poll faster until the worker has ended; a cancel polls for the end
// of the worker it stopped. The window thread never waits on a worker that may be stuck.
inline constexpr int BackupTimer = 0;
inline constexpr int RecoveryTimer = 1;
inline constexpr int CancelTimer = 2;
inline constexpr int kPollMilliseconds = 1000;
inline constexpr int kEndPollMilliseconds = 50;

// The DriveTable entry at the drive list's selection, or false when nothing is selected.
bool SelectedDrive(const fw::Window& window, DriveEntry* entry);

// Every volume the drive list shows on disk `disk_number`, in list order: all of them are
// let go of before the disk is rewritten, and ejected after an operation.
std::vector<std::string> VolumesOfDisk(int disk_number);

// The volumes of the running operation's card :
// taken when the command starts, ejected safely at the end. Empty for a card without one.
extern std::vector<std::string> ActiveCardVolumes;

// Shows the box of a step that stopped a command: a failure or a notice.
void ShowStepBox(fw::Window& window, const StepResult& step);

// The file name field (control 1004), whole.
std::string ImagePathFromField(const fw::Window& window);

}  // namespace orvane
