// The animation control: plays the frames of a clip at a steady rate, with the open, play,
// stop and close requests of the Window interface.
#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

namespace orvane::fw::qt {

class AnimationControl : public QWidget {
 public:
  explicit AnimationControl(QWidget* parent);

  bool Open(int clip);  // 0 closes the clip and leaves the control empty
  void Play(int from, int to, int repeat);
  void Stop();
  int Clip() const { return clip_; }
  bool Playing() const { return timer_.isActive(); }
  int CurrentFrame() const { return current_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Advance();

  QTimer timer_;
  std::vector<QPixmap> frames_;
  int clip_ = 0;
  int current_ = 0;
  int from_ = 0, to_ = 0;
  int repeats_left_ = 0;  // -1: for ever
};

}  // namespace orvane::fw::qt
