// The Qt animation control: a clip's frames painted at a steady rate.
#include "framework/qt/qt_animation.h"

#include <QPainter>

#include "framework/qt/qt_art.h"

namespace orvane::fw::qt {
namespace {
// Opening a clip replaces the loaded frames and rewinds to the first; playing picks a range and
// starts a timer whose ticks step current_ through it, and painting draws the frame that current_
// names. An empty frame list is the closed state: playing and painting then return at once, so
// current_ is used as an index only while frames exist.
constexpr int kFrameMilliseconds = 70;
}  // namespace

AnimationControl::AnimationControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&timer_, &QTimer::timeout, this, [this] { Advance(); });
}

bool AnimationControl::Open(int clip) {
  timer_.stop();
  frames_.clear();
  clip_ = 0;
  current_ = 0;
  if (clip != 0) {
    frames_ = ClipFrames(clip, devicePixelRatioF());
    if (!frames_.empty()) clip_ = clip;
  }
  update();
  return clip == 0 || clip_ != 0;
}

void AnimationControl::Play(int from, int to, int repeat) {
  if (frames_.empty()) return;
  const int last = static_cast<int>(frames_.size()) - 1;
  from_ = from < 0 ? current_ : std::min(from, last);
  to_ = to < 0 ? last : std::min(to, last);
  current_ = from_;
  update();
  // A play of no repeats shows its first frame and stops there.
  repeats_left_ = repeat;
  if (repeat == 0 || from_ == to_) {
    timer_.stop();
    return;
  }
  timer_.start(kFrameMilliseconds);
}

void AnimationControl::Stop() { timer_.stop(); }

void AnimationControl::Advance() {
  // Playing frames 0 to 2 with a repeat of 2 shows 0, 1, 2, 0, 1, 2 and stops on frame 2. A
  // negative count is tested before the decrement, so it never runs down.
  if (current_ < to_) {
    ++current_;
  } else if (repeats_left_ < 0 || --repeats_left_ > 0) {
    current_ = from_;
  } else {
    timer_.stop();
  }
  update();
}

void AnimationControl::paintEvent(QPaintEvent*) {
  if (frames_.empty()) return;
  const QPixmap& frame = frames_[static_cast<size_t>(current_)];
  const QSizeF size = frame.deviceIndependentSize();
  QPainter painter(this);
  painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), frame);
}

}  // namespace orvane::fw::qt
