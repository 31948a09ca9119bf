// The dialog base: the modal run through the current platform, the message map, and each
// Window request forwarded to the open window (nothing when none is open).
#include "framework/dialog.h"

#include <cstdio>
#include <cstdlib>

namespace orvane::fw {

namespace {
// Not owned: whoever installs the platform keeps it alive while dialogs use it. No lock guards the
// pointer.
Platform* g_platform = nullptr;
}  // namespace

// Ends the program when no platform is set, since a reference has no null to return.
Platform& CurrentPlatform() {
  if (!g_platform) {
    std::fprintf(stderr, "orvane: no dialog framework installed\n");
    std::abort();
  }
  return *g_platform;
}

void SetPlatform(Platform* platform) { g_platform = platform; }

int Dialog::DoModal() {
  const DialogTemplate* tmpl = FindDialogTemplate(template_id_);
  // An unknown template and a dialog that is already open both give -1; window_ can refer to only
  // one window at a time.
  if (!tmpl || window_) return -1;
  // Declared once per object, so that running the same dialog again does not enter its handlers a
  // second time.
  if (!map_declared_) {
    DeclareMessageMap(messages_);
    map_declared_ = true;
  }
  return CurrentPlatform().RunModal(*this, *tmpl);
}

void Dialog::EndDialog(int result) {
  if (window_) window_->EndModal(result);
}

// An override that leaves out this base version also leaves out the data exchange.
bool Dialog::OnInitDialog() {
  DoDataExchange();
  return true;
}

// False can mean a missing control or no open window; the caller cannot tell which.
bool Dialog::BindControl(int id) { return window_ && window_->HasControl(id); }

void Dialog::DispatchCommand(int control_id, Notification code) {
  // The map takes the code first and the id second, the reverse of this method's order.
  messages_.DispatchCommand(code, control_id);
}

// Without a window the text is dropped, not kept for later, so set it once the dialog is open. The
// other setters below behave the same.
void Dialog::SetItemText(int id, const std::string& text) {
  if (window_) window_->SetItemText(id, text);
}
// An empty string may mean an empty control or no window.
std::string Dialog::ItemText(int id) const { return window_ ? window_->ItemText(id) : ""; }
void Dialog::SetItemInt(int id, int value) {
  if (window_) window_->SetItemInt(id, value);
}
void Dialog::EnableItem(int id, bool enable) {
  if (window_) window_->EnableItem(id, enable);
}
bool Dialog::IsItemEnabled(int id) const { return window_ && window_->IsItemEnabled(id); }
void Dialog::SetCheck(int id, bool checked) {
  if (window_) window_->SetCheck(id, checked);
}
bool Dialog::IsChecked(int id) const { return window_ && window_->IsChecked(id); }
void Dialog::ComboResetContent(int id) {
  if (window_) window_->ComboResetContent(id);
}
// Gives -1 without a window, so check the result before using it as an index.
int Dialog::ComboAddString(int id, const std::string& text) {
  return window_ ? window_->ComboAddString(id, text) : -1;
}
void Dialog::ComboSetCurSel(int id, int index) {
  if (window_) window_->ComboSetCurSel(id, index);
}
int Dialog::ComboGetCurSel(int id) const { return window_ ? window_->ComboGetCurSel(id) : -1; }
void Dialog::ProgressSetRange(int id, int low, int high) {
  if (window_) window_->ProgressSetRange(id, low, high);
}
void Dialog::ProgressSetPos(int id, int pos) {
  if (window_) window_->ProgressSetPos(id, pos);
}
void Dialog::SetButtonImage(int id, int image) {
  if (window_) window_->SetButtonImage(id, image);
}
bool Dialog::AnimationOpen(int id, int clip) {
  return window_ && window_->AnimationOpen(id, clip);
}
void Dialog::AnimationPlay(int id, int from, int to, int repeat) {
  if (window_) window_->AnimationPlay(id, from, to, repeat);
}
void Dialog::AnimationStop(int id) {
  if (window_) window_->AnimationStop(id);
}
void Dialog::AddToolTip(int id, const std::string& text) {
  if (window_) window_->AddToolTip(id, text);
}
void Dialog::SetWindowIcon(int image) {
  if (window_) window_->SetWindowIcon(image);
}
// A timer requested before the window opens is not started later.
void Dialog::SetTimer(int timer_id, int milliseconds) {
  if (window_) window_->SetTimer(timer_id, milliseconds);
}
void Dialog::KillTimer(int timer_id) {
  if (window_) window_->KillTimer(timer_id);
}
// Works without a window too, unlike the other requests: the platform then shows a box with no
// owner, and CurrentPlatform() aborts if none is installed.
int Dialog::ShowMessageBox(const std::string& text, const std::string& caption,
                           uint32_t style) {
  if (window_) return window_->ShowMessageBox(text, caption, style);
  return CurrentPlatform().ShowOwnerlessMessageBox(text, caption, style);
}
// Without a window it returns false and leaves *path untouched.
bool Dialog::ChooseFile(const FileDialogRequest& request, std::string* path) {
  return window_ && window_->ChooseFile(request, path);
}
void Dialog::DragAcceptFiles(bool accept) {
  if (window_) window_->DragAcceptFiles(accept);
}

}  // namespace orvane::fw
