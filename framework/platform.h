// What a framework implementation provides: it builds an open window from a dialog template
// and runs it modally, shows message boxes that have no owner window, and keeps the
// per-session single-instance marker. One implementation per platform (qt/, headless/,
// win32/), installed once at start with SetPlatform.
#pragma once

#include <memory>
#include <string>

#include "resources/dialogs/dialog_template.h"
#include "framework/window.h"

namespace orvane::fw {

class Dialog;

// One open dialog window as the platform built it.
class DialogWindow : public Window {
 public:
  // Ends the modal run with `result`; called during OnInitDialog the window is never shown.
  virtual void EndModal(int result) = 0;
  virtual bool HasControl(int id) const = 0;
};

// Held by the first copy of the program for as long as its window exists.
class InstanceMarker {
 public:
  virtual ~InstanceMarker() = default;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Builds the window of `dialog` from `tmpl`, owned by the innermost open dialog, attaches
  // it, runs OnInitDialog, shows the window unless the dialog already ended, and handles
  // its events until EndDialog. Returns the EndDialog value, or -1 when the window could not
  // be made.
  virtual int RunModal(Dialog& dialog, const DialogTemplate& tmpl) = 0;

  // A message box without an owner window, shown from the window thread (before any window
  // exists, for example). Returns kIdOk, kIdYes or kIdNo.
  virtual int ShowOwnerlessMessageBox(const std::string& text, const std::string& caption,
                                      uint32_t style) = 0;
  // A failure box of a worker thread: callable from any thread, returns at once and shows
  // the box on the window thread without an owner. The worker never waits for the window,
  // so a window thread waiting for the worker cannot deadlock on the box.
  virtual void PostWorkerMessageBox(const std::string& text, const std::string& caption) = 0;

  // Creates the marker `name` for this user and this desktop session (a logon session on
  // Windows; the user and the display on Linux, so that a copy on another display, root's
  // included, is another session). *already_exists tells whether another copy holds it;
  // nullptr, and *error says why, when no marker could be made at all.
  virtual std::unique_ptr<InstanceMarker> CreateInstanceMarker(const std::string& name,
                                                               bool* already_exists,
                                                               std::string* error) = 0;
  // Asks the copy holding marker `name` to restore its top-level window whose caption is
  // exactly `caption` and bring it to the front. False when that copy or its window could
  // not be reached.
  virtual bool BringWindowForward(const std::string& name, const std::string& caption) = 0;
};

// The installed implementation. Using it before SetPlatform is a programming error.
Platform& CurrentPlatform();
void SetPlatform(Platform* platform);

}  // namespace orvane::fw
