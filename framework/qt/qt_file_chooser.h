// The file chooser of the Qt window: titled "Save" or "Open" as the request's purpose says,
// started in the folder of the request's start path, the request's filters shown as their
// labels read, the initial name in the name field, and the question before a name that does
// not exist yet is taken.
#pragma once

#include <QFileDialog>
#include <QStringList>
#include <memory>
#include <string>

#include "framework/window.h"

namespace orvane::fw::qt {

// The chooser's filter texts, "LABEL (PATTERN)" each: the chooser shows the label and applies
// the pattern ("*.*" applied as "*": every file, as Windows reads it).
QStringList ChooserFilters(const FileDialogRequest& request);

// The folder the chooser starts in: that of the request's start path when it exists, else
// the user's home folder.
QString ChooserStartFolder(const FileDialogRequest& request);

// The chooser of `request`: titled and its accept button named by the request's purpose,
// in the start folder, its columns shown whole.
std::unique_ptr<QFileDialog> MakeFileChooser(const FileDialogRequest& request, QWidget* owner);

// Runs `chooser` until the user picks a file, confirms a new name or cancels; true and the
// full path for a file taken.
bool RunFileChooser(QFileDialog& chooser, std::string* path);

}  // namespace orvane::fw::qt
