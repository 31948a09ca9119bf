// The open-file chooser of the Qt window: the request's filters as their labels read (each
// label holds its pattern in parentheses, which Qt reads), the initial name in the name
// field, and the question before a name that does not exist yet is taken.
#pragma once

#include <QFileDialog>
#include <QStringList>
#include <memory>
#include <string>

#include "framework/window.h"

namespace orvane::fw::qt {

// The chooser's filter texts: a label that ends in its pattern in parentheses is used as
// it is; any other gets its pattern appended.
QStringList ChooserFilters(const FileDialogRequest& request);

std::unique_ptr<QFileDialog> MakeFileChooser(const FileDialogRequest& request, QWidget* owner);

// Runs `chooser` until the user picks a file, confirms a new name or cancels; true and the
// full path for a file taken.
bool RunFileChooser(QFileDialog& chooser, std::string* path);

}  // namespace orvane::fw::qt
