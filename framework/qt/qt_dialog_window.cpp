// A dialog window built with Qt Widgets from its template, and the Window requests on it.
#include "framework/qt/qt_dialog_window.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

#include "framework/qt/qt_animation.h"
#include "framework/qt/qt_art.h"
#include "framework/qt/qt_file_chooser.h"
#include "framework/qt/qt_message_box.h"

namespace orvane::fw::qt {
namespace {

// Builds Qt widgets from a dialog template and carries requests and events between them and the
// Dialog. Construction files each control that has an id in controls_, where the per-item requests
// look it up; an unknown id makes them do nothing or return an empty, false or -1 value. Clicks,
// keys, timer ticks and drops go the other way, through the dialog's Dispatch calls. Run shows the
// window until EndModal sets ended_ and result_, which may also happen before Run is called.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// The dialog and the template are held by reference and must outlive the window. The font is set
// before Build because the children inherit it and Build asks a combo box for its size hint, which
// depends on it; units_ comes from the same font, so places and sizes match the text.
QtDialogWindow::QtDialogWindow(Dialog& dialog, const DialogTemplate& tmpl, QWidget* owner)
    : QDialog(owner),
      dialog_(dialog),
      tmpl_(tmpl),
      units_(UnitsFor(TemplateFont(tmpl))) {
  setWindowFlags(FrameFlags(tmpl.frame));
  setWindowTitle(Q(tmpl.caption));
  setFont(TemplateFont(tmpl));
  setModal(true);
  setFixedSize(units_.X(tmpl.width), units_.Y(tmpl.height));
  Build();
}

// Creates the widget as a child of the window and connects its signal; place, size and focus
// policy are left to Build. *radio_group carries state from call to call: neighbouring radio
// buttons share a group and a control of any other kind ends it, so radio, radio, edit, radio
// gives two groups.
QWidget* QtDialogWindow::MakeControl(const ControlTemplate& c, QButtonGroup** radio_group) {
  const bool picture_button = (c.style & (kShowsBitmap | kShowsIcon)) != 0;
  const int id = c.id;
  if (c.kind != ControlKind::RadioButton) *radio_group = nullptr;
  switch (c.kind) {
    case ControlKind::PushButton: {
      auto* button = new QPushButton(picture_button ? QString() : Q(c.text), this);
      // Push buttons in a QDialog are auto-default unless told otherwise, and QDialog would then
      // choose one for Enter to press; keyPressEvent makes that choice here.
      button->setAutoDefault(false);
      button->setDefault(false);
      connect(button, &QPushButton::clicked, this,
              [this, id] { dialog_.DispatchCommand(id, Notification::Clicked); });
      return button;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(Q(c.text), this);
      // The clicked signal does not fire on setChecked, so SetCheck sends no command back to the
      // dialog.
      connect(box, &QCheckBox::clicked, this,
              [this, id] { dialog_.DispatchCommand(id, Notification::Clicked); });
      return box;
    }
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(picture_button ? QString() : Q(c.text), this);
      if (!*radio_group) {
        *radio_group = new QButtonGroup(this);
        (*radio_group)->setExclusive(true);
      }
      (*radio_group)->addButton(radio);
      connect(radio, &QRadioButton::clicked, this,
              [this, id] { dialog_.DispatchCommand(id, Notification::Clicked); });
      return radio;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(Q(c.text), this);
      edit->setMaxLength(32767);
      // A dropped file names the image through the window's drop handling, which replaces
      // the text; the field would insert the file's address into it.
      edit->setAcceptDrops(false);
      return edit;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(this);
      combo->setEditable(false);
      // Twelve units of the template's height are taken off for the closed box and the rest
      // counted at 8 a row: a height of 60 gives (60 - 12) / 8 = 6 rows, and anything under 20
      // still gives one.
      combo->setMaxVisibleItems(std::max(1, (c.height - 12) / 8));
      // Only a choice by the user emits activated, so filling the list or calling ComboSetCurSel
      // raises no SelChange.
      connect(combo, &QComboBox::activated, this,
              [this, id] { dialog_.DispatchCommand(id, Notification::SelChange); });
      return combo;
    }
    case ControlKind::Static: {
      auto* label = new QLabel(this);
      if (c.style & kStaticPicture) {
        label->setPixmap(ArtPixmap(c.image, devicePixelRatioF()));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      } else {
        label->setText(Q(c.text));
        // Left to itself, QLabel guesses the format and would render a text that looks like HTML
        // as markup.
        label->setTextFormat(Qt::PlainText);
        Qt::Alignment align = (c.style & kAlignRight) ? Qt::AlignRight : Qt::AlignLeft;
        align |= (c.style & kCentreVertically) ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment(align);
        label->setWordWrap((c.style & kWordWrap) != 0);
      }
      return label;
    }
    case ControlKind::GroupBox: {
      auto* box = new QGroupBox(Q(c.text), this);
      // The controls inside a group box are its siblings, not its children, so the box must let
      // the mouse through to them.
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      return box;
    }
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(this);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
    case ControlKind::Animation:
      return new AnimationControl(this);
  }
  return nullptr;
}

// The template's order matters here: Qt's default tab order is the order of creation, and
// MakeControl groups radio buttons by their neighbours.
void QtDialogWindow::Build() {
  QButtonGroup* radio_group = nullptr;
  std::vector<QWidget*> frames;
  for (const ControlTemplate& c : tmpl_.controls) {
    QWidget* w = MakeControl(c, &radio_group);
    if (!w) continue;
    QSize size(units_.X(c.width), units_.Y(c.height));
    if (c.kind == ControlKind::ComboBox) {
      // The template's height is that of the open list; the closed box is one line high.
      size.setHeight(std::max(w->sizeHint().height(), units_.Y(12) + 1));
    }
    if (c.style & kStaticPicture) {
      // A picture control takes its picture's size at its place, as on Windows.
      size = ArtSize(c.image);
    }
    w->setGeometry(QRect(QPoint(units_.X(c.x), units_.Y(c.y)), size));
    w->setFocusPolicy((c.style & kTabStop) ? Qt::StrongFocus : Qt::NoFocus);
    w->setObjectName(QStringLiteral("control_%1").arg(c.id));
    w->installEventFilter(this);  // drops on a control are the window's
    if (c.kind == ControlKind::GroupBox) frames.push_back(w);
    // Controls under kNoControlId stay out of the map, so no request reaches them. If an id occurs
    // twice, the later control takes the entry.
    if (c.id != kNoControlId) controls_[c.id] = w;
    // A push or radio button made for a picture has an empty label; its text is kept here instead,
    // where SetItemText and ItemText work on it without drawing it over the picture.
    if ((c.style & (kShowsBitmap | kShowsIcon)) && c.id != kNoControlId) {
      button_texts_[c.id] = c.text;
    }
  }
  // Frames are drawn beneath the controls they surround.
  for (QWidget* frame : frames) frame->lower();
}

// If EndModal was called before the window ran, there is no modal loop for it to leave, so its
// result is returned without showing anything. Otherwise exec blocks until EndModal calls done;
// running_ tells EndModal that there is a loop to end.
int QtDialogWindow::Run(bool focus_first_tab_stop) {
  if (ended_) return result_;
  if (focus_first_tab_stop) {
    for (const ControlTemplate& c : tmpl_.controls) {
      QWidget* w = ControlWidget(c.id);
      if (w && (c.style & kTabStop) && w->isEnabled()) {
        w->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
  running_ = true;
  exec();
  running_ = false;
  return result_;
}

QWidget* QtDialogWindow::ControlWidget(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

// AnimationControl does not declare Q_OBJECT, which qobject_cast requires. The dynamic_cast also
// passes on the null of an unknown id.
AnimationControl* QtDialogWindow::Animation(int id) const {
  return dynamic_cast<AnimationControl*>(ControlWidget(id));
}

// The first call wins; a later one cannot change result_. Setting ended_ before done makes
// closeEvent let a close through and turns reject and accept into no-ops while the window goes
// away.
void QtDialogWindow::EndModal(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  for (auto& [id, timer] : timers_) timer->stop();
  if (running_) QDialog::done(result);
}

void QtDialogWindow::SetItemText(int id, const std::string& text) {
  QWidget* w = ControlWidget(id);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(Q(text));
    // The label's size is fixed, so the font is fitted to each new text. Starting from the
    // window's font, not the label's, keeps the fit for one text from carrying over to the next.
    if (label->wordWrap()) label->setFont(FitWrapped(font(), Q(text), label->size()));
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(Q(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (button_texts_.count(id)) {
      button_texts_[id] = text;
    } else {
      button->setText(Q(text));
    }
  } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
    box->setTitle(Q(text));
  }
}

std::string QtDialogWindow::ItemText(int id) const {
  QWidget* w = ControlWidget(id);
  if (auto* label = qobject_cast<QLabel*>(w)) return S(label->text());
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return S(edit->text());
  if (auto it = button_texts_.find(id); it != button_texts_.end()) return it->second;
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return S(button->text());
  if (auto* combo = qobject_cast<QComboBox*>(w)) return S(combo->currentText());
  return std::string();
}

void QtDialogWindow::SetItemInt(int id, int value) { SetItemText(id, std::to_string(value)); }

void QtDialogWindow::EnableItem(int id, bool enable) {
  if (QWidget* w = ControlWidget(id)) w->setEnabled(enable);
}

bool QtDialogWindow::IsItemEnabled(int id) const {
  QWidget* w = ControlWidget(id);
  return w && w->isEnabled();
}

// Checking a radio button unchecks the others in its group. Qt ignores a request to uncheck the
// checked button of an exclusive group, so a selection is moved by checking another one.
void QtDialogWindow::SetCheck(int id, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(ControlWidget(id))) button->setChecked(checked);
}

bool QtDialogWindow::IsChecked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(ControlWidget(id));
  return button && button->isChecked();
}

void QtDialogWindow::ComboResetContent(int id) {
  if (auto* combo = qobject_cast<QComboBox*>(ControlWidget(id))) {
    combo->clear();
    // ComboAddString only widens the list; without this reset, a refilled one would keep the width
    // of its old longest item.
    combo->view()->setMinimumWidth(0);
  }
}

int QtDialogWindow::ComboAddString(int id, const std::string& text) {
  auto* combo = qobject_cast<QComboBox*>(ControlWidget(id));
  if (!combo) return -1;
  // Adding to a list with nothing selected keeps nothing selected.
  const int selected = combo->currentIndex();
  combo->addItem(Q(text));
  // QComboBox selects the first item added to an empty list by itself; putting back the saved -1
  // undoes that.
  combo->setCurrentIndex(selected);
  // The open list is as wide as its longest item, however narrow the closed box.
  QAbstractItemView* list = combo->view();
  // The scroll bar's width is counted whether or not one shows, so that it does not cover the end
  // of the longest text.
  const int width = list->fontMetrics().horizontalAdvance(Q(text)) + 4 * list->frameWidth() +
                    list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  list->setMinimumWidth(std::max(list->minimumWidth(), width));
  return combo->count() - 1;
}

void QtDialogWindow::ComboSetCurSel(int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(ControlWidget(id));
  if (!combo) return;
  // An index outside the list clears the selection: with three items, both 3 and -1 select
  // nothing.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int QtDialogWindow::ComboGetCurSel(int id) const {
  auto* combo = qobject_cast<QComboBox*>(ControlWidget(id));
  return combo ? combo->currentIndex() : -1;
}

void QtDialogWindow::ProgressSetRange(int id, int low, int high) {
  if (auto* bar = qobject_cast<QProgressBar*>(ControlWidget(id))) bar->setRange(low, high);
}

void QtDialogWindow::ProgressSetPos(int id, int pos) {
  // QProgressBar ignores a value outside its range, so a position above the initial 0 to 100 needs
  // ProgressSetRange first.
  if (auto* bar = qobject_cast<QProgressBar*>(ControlWidget(id))) bar->setValue(pos);
}

void QtDialogWindow::SetButtonImage(int id, int image) {
  auto* button = qobject_cast<QAbstractButton*>(ControlWidget(id));
  if (!button) return;
  if (image == 0) {
    button->setIcon(QIcon());
    return;
  }
  button->setIcon(ArtIcon(image, devicePixelRatioF()));
  // A picture larger than the inside of its push button's edge is scaled down to fit there,
  // so that the edge does not cut it.
  QSize size = ArtSize(image);
  if (qobject_cast<QPushButton*>(button)) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QSize room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
    // A 48 by 48 picture with room for 40 by 30 becomes 30 by 30. The room is measured from the
    // button's present size, so the button must already have its geometry; radio buttons keep the
    // design size.
    if (size.width() > room.width() || size.height() > room.height()) {
      size = size.scaled(room, Qt::KeepAspectRatio);
    }
  }
  button->setIconSize(size);
  button->setProperty("orvaneImage", image);
}

bool QtDialogWindow::AnimationOpen(int id, int clip) {
  AnimationControl* a = Animation(id);
  return a && a->Open(clip);
}

void QtDialogWindow::AnimationPlay(int id, int from, int to, int repeat) {
  if (AnimationControl* a = Animation(id)) a->Play(from, to, repeat);
}

void QtDialogWindow::AnimationStop(int id) {
  if (AnimationControl* a = Animation(id)) a->Stop();
}

void QtDialogWindow::AddToolTip(int id, const std::string& text) {
  if (QWidget* w = ControlWidget(id)) w->setToolTip(Q(text));
}

void QtDialogWindow::SetWindowIcon(int image) {
  setWindowIcon(ArtIcon(image, devicePixelRatioF()));
}

void QtDialogWindow::SetTimer(int timer_id, int milliseconds) {
  // A new id gets a null entry, which the reference then fills. A known id keeps its QTimer and
  // only restarts with the new interval, so the tick is not connected twice.
  QTimer*& timer = timers_[timer_id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer_id] {
      // A timer can still be started after EndModal has stopped the others, so each tick checks
      // that the dialog has not ended.
      if (!ended_) dialog_.DispatchTimer(timer_id);
    });
  }
  timer->start(milliseconds);
}

void QtDialogWindow::KillTimer(int timer_id) {
  auto it = timers_.find(timer_id);
  if (it == timers_.end()) return;
  it->second->stop();
  // The dialog may call this from within the timer's own tick, where deleting the sender at once
  // would pull it from under the running signal. Dropping the entry lets a later SetTimer make a
  // new timer for the id.
  it->second->deleteLater();
  timers_.erase(it);
}

int QtDialogWindow::ShowMessageBox(const std::string& text, const std::string& caption,
                                   uint32_t style) {
  auto box = MakeMessageBox(Q(text), Q(caption), style, isVisible() ? this : nullptr);
  return RunMessageBox(*box);
}

bool QtDialogWindow::ChooseFile(const FileDialogRequest& request, std::string* path) {
  auto chooser = MakeFileChooser(request, this);
  // When the user cancels, the result is false and *path is left as it was.
  return RunFileChooser(*chooser, path);
}

void QtDialogWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter on the keypad carries KeypadModifier and counts as plain Enter; with Shift, Ctrl or
      // Alt the key goes to QDialog.
      if (event->modifiers() & ~(Qt::KeypadModifier)) break;
      // A push button that is not auto-default passes Enter on to the window, so the focused one
      // is clicked from here.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
      } else {
        dialog_.DispatchDefaultAction();
      }
      return;
    case Qt::Key_Escape:
      dialog_.DispatchCancelAction();
      return;
    case Qt::Key_F1:
      return;
    default:
      break;
  }
  QDialog::keyPressEvent(event);
}

void QtDialogWindow::closeEvent(QCloseEvent* event) {
  if (ended_) {
    event->accept();
    return;
  }
  // Until the dialog has ended, a close request is only a cancel action: the window stays open
  // unless the dialog answers by calling EndModal.
  event->ignore();
  dialog_.DispatchCancelAction();
}

// QDialog routes Escape and its own default actions here; the dialog decides instead.
void QtDialogWindow::reject() {
  if (!ended_) dialog_.DispatchCancelAction();
}

// The base version is left out on purpose: it would end exec without EndModal, and Run would
// return the initial -1.
void QtDialogWindow::accept() {
  if (!ended_) dialog_.DispatchDefaultAction();
}

bool QtDialogWindow::event(QEvent* event) {
  // F1 and "What's This?" help do nothing.
  if (event->type() == QEvent::WhatsThis || event->type() == QEvent::EnterWhatsThisMode) {
    return true;
  }
  // The windows have no minimise button; a window manager that offers one anyway would
  // hide a modal window that nothing brings back, so the window comes back at once.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // The restore waits for the next turn of the event loop, so that the state change being
    // delivered can finish first. The window may be back by then, hence the second test.
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    });
  }
  return QDialog::event(event);
}

// A drag or a drop over any control is handled as one over the window, so a file dropped
// on the file name field names the image instead of being inserted into its text.
bool QtDialogWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (watched == this) break;
      // DragAcceptFiles sets this on the window, so a window that takes no files refuses them over
      // its controls too.
      if (!acceptDrops()) {
        event->ignore();
      } else if (event->type() == QEvent::Drop) {
        dropEvent(static_cast<QDropEvent*>(event));
      } else {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        AcceptFileDrag(static_cast<QDragMoveEvent*>(event));
      }
      // Refused drags are consumed as well, so the control's own drop handling does not see them.
      return true;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void QtDialogWindow::dragEnterEvent(QDragEnterEvent* event) { AcceptFileDrag(event); }

void QtDialogWindow::AcceptFileDrag(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) {
        // One local file is enough to accept the drag. Other addresses are dropped later by
        // dropEvent: a web link dragged with two files delivers two paths.
        event->acceptProposedAction();
        return;
      }
    }
  }
}

void QtDialogWindow::dropEvent(QDropEvent* event) {
  DroppedFiles files;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) files.paths.push_back(S(url.toLocalFile()));
  }
  if (files.paths.empty()) return;
  event->acceptProposedAction();
  dialog_.DispatchDropFiles(files);
}

void QtDialogWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (tmpl_.frame & kCaptionBar) return;
  // A window without a title bar still shows its edge.
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height, so
  // a window of 200 by 100 is outlined with 199 by 99 to keep the right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace orvane::fw::qt
