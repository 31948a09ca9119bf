// Binds control notifications, timer ticks and file drops of one dialog to its handlers.
// A dialog declares its map once; the framework implementation delivers each event on the
// window thread, one at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvane::fw {

enum class Notification {
  Clicked,     // a push button, check box or radio button was pressed
  SelChange,   // the selection of a drop-down list changed
  EditChange,  // the text of an editable drop-down list changed
};

// Paths of the files dropped on the window; item 0 is the first.
struct DroppedFiles {
  std::vector<std::string> paths;
  size_t Count() const { return paths.size(); }
  const std::string& Path(size_t i) const { return paths[i]; }
};

class MessageMap {
 public:
  void OnCommand(Notification code, int control_id, std::function<void()> handler) {
    commands_.push_back({code, control_id, std::move(handler)});
  }
  void OnTimer(std::function<void(int timer_id)> handler) { timer_ = std::move(handler); }
  void OnDropFiles(std::function<void(const DroppedFiles&)> handler) {
    drop_files_ = std::move(handler);
  }

  // Runs the handler bound to (code, id); false when there is none.
  bool DispatchCommand(Notification code, int control_id) const {
    for (const Entry& e : commands_) {
      if (e.code == code && e.control_id == control_id) {
        e.handler();
        return true;
      }
    }
    return false;
  }
  bool DispatchTimer(int timer_id) const {
    if (!timer_) return false;
    timer_(timer_id);
    return true;
  }
  bool DispatchDropFiles(const DroppedFiles& files) const {
    if (!drop_files_) return false;
    drop_files_(files);
    return true;
  }
  bool Binds(Notification code, int control_id) const {
    for (const Entry& e : commands_) {
      if (e.code == code && e.control_id == control_id) return true;
    }
    return false;
  }
  bool HandlesTimer() const { return static_cast<bool>(timer_); }
  bool HandlesDropFiles() const { return static_cast<bool>(drop_files_); }

 private:
  struct Entry {
    Notification code;
    int control_id;
    std::function<void()> handler;
  };
  std::vector<Entry> commands_;
  std::function<void(int)> timer_;
  std::function<void(const DroppedFiles&)> drop_files_;
};

}  // namespace orvane::fw
