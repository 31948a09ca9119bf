// The headless framework for tests: dialogs as plain records, driven and answered by script.
#include "framework/headless/headless_platform.h"

#include <algorithm>

namespace orvane::fw {

// The window keeps a reference to the template, and each control record a pointer into its list,
// so the template must outlive the window and its list must not change meanwhile.
HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, Dialog& dialog,
                               const DialogTemplate& tmpl)
    : platform_(platform), dialog_(dialog), tmpl_(tmpl) {
  for (const ControlTemplate& c : tmpl.controls) {
    if (c.id == kNoControlId) continue;
    ControlState state;
    state.tmpl = &c;
    state.text = c.text;
    controls_[c.id] = state;
  }
}

ControlState* HeadlessWindow::Find(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const ControlState* HeadlessWindow::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

int HeadlessWindow::ButtonImage(int id) const {
  const ControlState* c = Control(id);
  return c ? c->image : 0;
}

std::string HeadlessWindow::ToolTip(int id) const {
  const ControlState* c = Control(id);
  return c ? c->tooltip : std::string();
}

std::vector<std::string> HeadlessWindow::ComboItems(int id) const {
  const ControlState* c = Control(id);
  return c ? c->items : std::vector<std::string>();
}

int HeadlessWindow::ProgressPosition(int id) const {
  const ControlState* c = Control(id);
  return c ? c->position : 0;
}

std::pair<int, int> HeadlessWindow::ProgressRange(int id) const {
  const ControlState* c = Control(id);
  return c ? std::make_pair(c->range_low, c->range_high) : std::make_pair(0, 0);
}

AnimationState HeadlessWindow::Animation(int id) const {
  const ControlState* c = Control(id);
  return c ? c->animation : AnimationState();
}

void HeadlessWindow::Click(int id) {
  ControlState* c = Find(id);
  if (!c || !c->enabled || ended_) return;
  if (c->tmpl->kind == ControlKind::CheckBox) c->checked = !c->checked;
  // SetCheck also clears the rest of the group, so the handler already finds the other buttons
  // unchecked.
  if (c->tmpl->kind == ControlKind::RadioButton) SetCheck(id, true);
  dialog_.DispatchCommand(id, Notification::Clicked);
}

// Unlike ComboSetCurSel, which only stores the index, this reports SelChange to the dialog, even
// when that item is already selected. An index outside the list is ignored and does not clear the
// selection.
void HeadlessWindow::SelectComboItem(int id, int index) {
  ControlState* c = Find(id);
  if (!c || !c->enabled || ended_ || index < 0 || index >= static_cast<int>(c->items.size())) {
    return;
  }
  c->selection = index;
  dialog_.DispatchCommand(id, Notification::SelChange);
}

void HeadlessWindow::TypeText(int id, const std::string& text) {
  ControlState* c = Find(id);
  if (!c || !c->enabled || ended_) return;
  c->text = text;
}

void HeadlessWindow::PressEnter(int focused_id) {
  if (ended_) return;
  const ControlState* c = Control(focused_id);
  if (c && c->tmpl->kind == ControlKind::PushButton) {
    Click(focused_id);
    return;
  }
  dialog_.DispatchDefaultAction();
}

void HeadlessWindow::PressEscape() {
  if (!ended_) dialog_.DispatchCancelAction();
}

void HeadlessWindow::RequestClose() {
  if (!ended_) dialog_.DispatchCancelAction();
}

bool HeadlessWindow::FireTimer(int timer_id) {
  // No clock runs here: the interval given to SetTimer is stored but not waited for, and a tick
  // comes when the test asks for it.
  if (ended_ || !TimerRunning(timer_id)) return false;
  dialog_.DispatchTimer(timer_id);
  return true;
}

bool HeadlessWindow::DropFiles(const std::vector<std::string>& paths) {
  if (ended_ || !accepts_drops_ || paths.empty()) return false;
  dialog_.DispatchDropFiles(DroppedFiles{paths});
  return true;
}

void HeadlessWindow::EndModal(int result) {
  // The first result stands and a later call is ignored. Only flags change here, so the script
  // runs on to its end, while Click, PressEnter and the other user actions find ended_ set and do
  // nothing.
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

void HeadlessWindow::SetItemText(int id, const std::string& text) {
  if (ControlState* c = Find(id)) c->text = text;
}

std::string HeadlessWindow::ItemText(int id) const {
  const ControlState* c = Control(id);
  return c ? c->text : std::string();
}

void HeadlessWindow::SetItemInt(int id, int value) { SetItemText(id, std::to_string(value)); }

void HeadlessWindow::EnableItem(int id, bool enable) {
  if (ControlState* c = Find(id)) c->enabled = enable;
}

bool HeadlessWindow::IsItemEnabled(int id) const {
  const ControlState* c = Control(id);
  return c && c->enabled;
}

void HeadlessWindow::SetCheck(int id, bool checked) {
  ControlState* c = Find(id);
  if (!c) return;
  c->checked = checked;
  if (!checked || c->tmpl->kind != ControlKind::RadioButton) return;
  // Consecutive radio buttons of the template form one group.
  const auto& all = tmpl_.controls;
  const auto self = std::find_if(all.begin(), all.end(),
                                 [id](const ControlTemplate& t) { return t.id == id; });
  // Walk back to the first radio button of the run, then forward over all of it. In a template
  // with radio 10, radio 11, check box 12 and radio 13, checking 11 clears 10 and leaves 13 alone,
  // because the check box ends the run.
  auto first = self;
  while (first != all.begin() && std::prev(first)->kind == ControlKind::RadioButton) --first;
  for (auto it = first; it != all.end() && it->kind == ControlKind::RadioButton; ++it) {
    if (it->id != id) controls_[it->id].checked = false;
  }
}

bool HeadlessWindow::IsChecked(int id) const {
  const ControlState* c = Control(id);
  return c && c->checked;
}

void HeadlessWindow::ComboResetContent(int id) {
  if (ControlState* c = Find(id)) {
    c->items.clear();
    c->selection = -1;
  }
}

int HeadlessWindow::ComboAddString(int id, const std::string& text) {
  ControlState* c = Find(id);
  if (!c) return -1;
  c->items.push_back(text);
  return static_cast<int>(c->items.size()) - 1;
}

void HeadlessWindow::ComboSetCurSel(int id, int index) {
  ControlState* c = Find(id);
  if (!c) return;
  // An index outside the list clears the selection: with three items, 2 selects the last one,
  // while 3 and -1 both store -1.
  c->selection = (index >= 0 && index < static_cast<int>(c->items.size())) ? index : -1;
}

int HeadlessWindow::ComboGetCurSel(int id) const {
  const ControlState* c = Control(id);
  return c ? c->selection : -1;
}

void HeadlessWindow::ProgressSetRange(int id, int low, int high) {
  if (ControlState* c = Find(id)) {
    c->range_low = low;
    c->range_high = high;
  }
}

void HeadlessWindow::ProgressSetPos(int id, int pos) {
  // Clamped to the range in force now: with 0 to 100, a position of 150 is stored as 100. A later
  // ProgressSetRange does not adjust the stored position, so the range has to be set first, with
  // low not above high as std::clamp requires.
  if (ControlState* c = Find(id)) c->position = std::clamp(pos, c->range_low, c->range_high);
}

void HeadlessWindow::SetButtonImage(int id, int image) {
  if (ControlState* c = Find(id)) c->image = image;
}

bool HeadlessWindow::AnimationOpen(int id, int clip) {
  ControlState* c = Find(id);
  if (!c) return false;
  animation_log_.push_back("open " + std::to_string(clip));
  // Starting from a fresh state drops the frames and the playing flag of the previous clip;
  // opening clip 0 therefore leaves no clip open.
  c->animation = AnimationState();
  c->animation.clip = clip;
  return true;
}

void HeadlessWindow::AnimationPlay(int id, int from, int to, int repeat) {
  ControlState* c = Find(id);
  if (!c) return;
  animation_log_.push_back("play " + std::to_string(from) + " " + std::to_string(to) + " " +
                           std::to_string(repeat));
  // Without an open clip the request is logged but changes no state. With one, 5 to 5 and repeat 0
  // ends with playing false, while 0 to -1 and repeat -1 ends with it true.
  if (c->animation.clip == 0) return;
  c->animation.from = from;
  c->animation.to = to;
  c->animation.repeat = repeat;
  // A play of one frame without repeats shows that frame and stops.
  c->animation.playing = !(repeat == 0 && from == to);
}

void HeadlessWindow::AnimationStop(int id) {
  ControlState* c = Find(id);
  if (!c) return;
  animation_log_.push_back("stop");
  c->animation.playing = false;
}

void HeadlessWindow::AddToolTip(int id, const std::string& text) {
  if (ControlState* c = Find(id)) c->tooltip = text;
}

int HeadlessWindow::ShowMessageBox(const std::string& text, const std::string& caption,
                                   uint32_t style) {
  return platform_.AnswerBox({text, caption, style, tmpl_.id, 0});
}

bool HeadlessWindow::ChooseFile(const FileDialogRequest& request, std::string* path) {
  platform_.file_dialogs.push_back(request);
  return platform_.NextFileChoice(path);
}

void HeadlessPlatform::OnDialog(int template_id, Script script) {
  scripts_[template_id].push_back(std::move(script));
}

int HeadlessPlatform::RunModal(Dialog& dialog, const DialogTemplate& tmpl) {
  // The window lives in this call's frame, so pointers to it are good only until the call returns.
  // A dialog opened from a script or handler nests its own RunModal, which pushes and pops its
  // window above this one.
  HeadlessWindow window(*this, dialog, tmpl);
  opened.push_back(tmpl.id);
  open_.push_back(&window);
  dialog.AttachWindow(&window);
  dialog.RunInitDialog();
  // A dialog that ended during its initialisation takes no script, so a queued one stays for the
  // next opening.
  if (!window.ended_) {
    window.visible_ = true;
    shown.push_back(tmpl.id);
    auto it = scripts_.find(tmpl.id);
    if (it != scripts_.end() && !it->second.empty()) {
      // Taken off the queue before it runs, so that a script which opens the same dialog again
      // gets the next script and not itself.
      Script script = std::move(it->second.front());
      it->second.pop_front();
      script(window);
    }
    if (!window.ended_) {
      left_open.push_back(tmpl.id);
      window.EndModal(-1);
    }
  }
  // The dialog object outlives the window and would otherwise keep a pointer to a destroyed one.
  dialog.DetachWindow();
  open_.pop_back();
  return window.result_;
}

int HeadlessPlatform::AnswerBox(MessageBoxRecord record) {
  // Recorded when shown, so that boxes opened under this one come after it.
  const size_t index = boxes.size();
  boxes.push_back(record);
  int answer = (record.style & kBoxYesNo) ? kIdNo : kIdOk;
  if (!box_answers_.empty()) {
    // Removed before it is called: a box opened by this action takes the next answer in the queue.
    BoxAnswer next = std::move(box_answers_.front());
    box_answers_.pop_front();
    answer = next(record);
  }
  // Found by index, since boxes opened during the action append to the vector and may move its
  // elements, which would leave a reference dangling.
  boxes[index].answer = answer;
  return answer;
}

bool HeadlessPlatform::NextFileChoice(std::string* path) {
  if (file_choices_.empty()) return false;
  std::optional<std::string> choice = file_choices_.front();
  file_choices_.pop_front();
  if (!choice) return false;
  *path = *choice;
  return true;
}

int HeadlessPlatform::ShowOwnerlessMessageBox(const std::string& text,
                                              const std::string& caption, uint32_t style) {
  return AnswerBox({text, caption, style, 0, 0});
}

void HeadlessPlatform::PostWorkerMessageBox(const std::string& text,
                                            const std::string& caption) {
  // Worker threads may call this at the same time as the test reads the list. These boxes bypass
  // AnswerBox, so they use up no queued answer and do not appear in boxes.
  std::lock_guard<std::mutex> lock(worker_mutex_);
  worker_boxes_.emplace_back(text, caption);
}

std::vector<std::pair<std::string, std::string>> HeadlessPlatform::WorkerBoxes() const {
  std::lock_guard<std::mutex> lock(worker_mutex_);
  return worker_boxes_;
}

class HeadlessMarker : public InstanceMarker {
 public:
  HeadlessMarker(HeadlessPlatform& platform, std::string name)
      : platform_(platform), name_(std::move(name)) {}
  // Destroying the marker frees the name for the next CreateInstanceMarker. The platform must
  // outlive its markers.
  ~HeadlessMarker() override { platform_.markers_.erase(name_); }

 private:
  HeadlessPlatform& platform_;
  std::string name_;
};

std::unique_ptr<InstanceMarker> HeadlessPlatform::CreateInstanceMarker(const std::string& name,
                                                                       bool* already_exists,
                                                                       std::string* error) {
  if (!marker_failure_.empty()) {
    *error = std::move(marker_failure_);
    // A moved-from string has no guaranteed content; clearing it makes the failure apply to one
    // call only.
    marker_failure_.clear();
    return nullptr;
  }
  *already_exists = markers_.count(name) != 0;
  // A later copy gets a plain marker whose destructor does nothing. A HeadlessMarker here would
  // free the name while the first copy still holds it.
  if (*already_exists) return std::make_unique<InstanceMarker>();
  markers_.insert(name);
  return std::make_unique<HeadlessMarker>(*this, name);
}

bool HeadlessPlatform::BringWindowForward(const std::string& name, const std::string& caption) {
  forward_requests.emplace_back(name, caption);
  for (HeadlessWindow* window : open_) {
    // The caption alone decides; the marker name is only recorded. A window still in its
    // initialisation is not visible yet and is passed over, and among equal captions the outermost
    // window is raised.
    if (window->visible_ && window->tmpl_.caption == caption) {
      ++window->raised_;
      return true;
    }
  }
  return false;
}

}  // namespace orvane::fw
