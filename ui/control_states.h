// The looks of the main window: the pictures of the command buttons that show whether a
// command may start, the fixed "running" look, the status line, the percentage and the
// animation, and the two kinds of message box every handler of the window uses.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "framework/window.h"

namespace orvane {

// 1: the command may start (its button shows the colour picture); 0: it may not (grey).
extern uint8_t BackupButtonActive;
extern uint8_t RecoveryButtonActive;

// backup/recovery: 1 = available, 0 = unavailable, any other value leaves that button and
// its flag as they are.
void SetCommandImages(fw::Window& window, int backup, int recovery);
// Backup available when a drive is selected (recovery kept as it was); both unavailable
// when none is. Returns 1 when a drive is selected, else 0.
int RefreshCommandImages(fw::Window& window);
// Both commands grey, browse and refresh icons grey, the inputs disabled. Once an operation
// has started nothing undoes it.
void EnterRunningLook(fw::Window& window);
// Gives back the idle look a command found, after a start that was refused before any
// operation ran: inputs, icons and the commands' availability as they were, no status.
void LeaveRunningLook(fw::Window& window);

// Status line, percentage (progress bar and number).
void ShowStatus(fw::Window& window, const std::string& text);
void ShowPercent(fw::Window& window, int percent);

// The animation of the running operation.
void StartClip(fw::Window& window, int clip);  // open and play for ever
void PauseClip(fw::Window& window);             // stop where it is
void PlayClipAgain(fw::Window& window);         // carry on after a pause
void FinishClip(fw::Window& window);            // first frame, then close the clip

// Message boxes of the window. A notice or question has the caption "Message" and the
// information icon; a failure the caption "Error" and the error icon.
void ShowNotice(fw::Window& window, const std::string& text);
bool AskQuestion(fw::Window& window, const std::string& text);  // true on Yes only
// A question with more of the box's style (`extra`: kBoxIconWarning in place of the
// information icon, kBoxDefaultButton2 for No as the default), caption "Message" still.
bool AskQuestion(fw::Window& window, const std::string& text, uint32_t extra);
void ShowFailure(fw::Window& window, const std::string& text);

}  // namespace orvane
