// A dialog window built with Qt Widgets from its template, and the Window requests on it.
#include "framework/qt/qt_dialog_window.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "framework/qt/qt_animation.h"
#include "framework/qt/qt_art.h"

namespace orvane::fw::qt {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// The templates name Windows fonts; these are the nearest faces on other systems, in order
// of preference, at the templates' pixel sizes for 96 dots per inch.
QFont TemplateFont(const DialogTemplate& tmpl) {
  QFont font;
  if (tmpl.font_japanese) {
    font.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Droid Sans Fallback"),
                      QStringLiteral("DejaVu Sans")});
  } else {
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Segoe UI"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
  }
  font.setPixelSize((tmpl.font_points * 96 + 36) / 72);
  return font;
}

// The largest font, no larger than `font`, in which `text` wrapped to `box` fits.
QFont FitWrapped(QFont font, const QString& text, const QSize& box) {
  for (int px = font.pixelSize(); px > 8; --px) {
    font.setPixelSize(px);
    const QRect need = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), box),
                                                       Qt::TextWordWrap | Qt::AlignLeft, text);
    if (need.height() <= box.height() && need.width() <= box.width()) break;
  }
  return font;
}

}  // namespace

DialogUnits UnitsFor(const DialogTemplate& tmpl) {
  // Base units of the template fonts on the system the dialogs were designed for
  // ("MS Shell Dlg" 8 point: 6 x 13; "MS UI Gothic" 12 point: 8 x 16). Other fonts scale
  // with their point size.
  if (tmpl.font_japanese) return {tmpl.font_points * 8 / 12, tmpl.font_points * 16 / 12};
  return {tmpl.font_points * 6 / 8, tmpl.font_points * 13 / 8};
}

QtDialogWindow::QtDialogWindow(Dialog& dialog, const DialogTemplate& tmpl, QWidget* owner)
    : QDialog(owner), dialog_(dialog), tmpl_(tmpl), units_(UnitsFor(tmpl)) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (tmpl.frame & kCaptionBar) {
    flags |= Qt::WindowTitleHint;
    if (tmpl.frame & kSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  setWindowFlags(flags);
  setWindowTitle(Q(tmpl.caption));
  setFont(TemplateFont(tmpl));
  setModal(true);
  setFixedSize(units_.X(tmpl.width), units_.Y(tmpl.height));
  Build();
}

QWidget* QtDialogWindow::MakeControl(const ControlTemplate& c, QButtonGroup** radio_group) {
  const bool picture_button = (c.style & (kShowsBitmap | kShowsIcon)) != 0;
  const int id = c.id;
  if (c.kind != ControlKind::RadioButton) *radio_group = nullptr;
  switch (c.kind) {
    case ControlKind::PushButton: {
      auto* button = new QPushButton(picture_button ? QString() : Q(c.text), this);
      button->setAutoDefault(false);
      button->setDefault(false);
      connect(button, &QPushButton::clicked, this,
              [this, id] { dialog_.DispatchCommand(id, Notification::Clicked); });
      return button;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(Q(c.text), this);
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
      return edit;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(this);
      combo->setEditable(false);
      combo->setMaxVisibleItems(std::max(1, (c.height - 12) / 8));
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

void QtDialogWindow::Build() {
  QButtonGroup* radio_group = nullptr;
  std::vector<QWidget*> frames;
  for (const ControlTemplate& c : tmpl_.controls) {
    QWidget* w = MakeControl(c, &radio_group);
    if (!w) continue;
    int height = units_.Y(c.height);
    if (c.kind == ControlKind::ComboBox) {
      // The template's height is that of the open list; the closed box is one line high.
      height = std::max(w->sizeHint().height(), units_.Y(12) + 1);
    }
    w->setGeometry(units_.X(c.x), units_.Y(c.y), units_.X(c.width), height);
    w->setFocusPolicy((c.style & kTabStop) ? Qt::StrongFocus : Qt::NoFocus);
    w->setObjectName(QStringLiteral("control_%1").arg(c.id));
    if (c.kind == ControlKind::GroupBox) frames.push_back(w);
    if (c.id != kNoControlId) controls_[c.id] = w;
    if ((c.style & (kShowsBitmap | kShowsIcon)) && c.id != kNoControlId) {
      button_texts_[c.id] = c.text;
    }
  }
  // Frames are drawn beneath the controls they surround.
  for (QWidget* frame : frames) frame->lower();
}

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

AnimationControl* QtDialogWindow::Animation(int id) const {
  return dynamic_cast<AnimationControl*>(ControlWidget(id));
}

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
    combo->view()->setMinimumWidth(0);
  }
}

int QtDialogWindow::ComboAddString(int id, const std::string& text) {
  auto* combo = qobject_cast<QComboBox*>(ControlWidget(id));
  if (!combo) return -1;
  // Adding to a list with nothing selected keeps nothing selected.
  const int selected = combo->currentIndex();
  combo->addItem(Q(text));
  combo->setCurrentIndex(selected);
  // The open list is as wide as its longest item, however narrow the closed box.
  QAbstractItemView* list = combo->view();
  const int width = list->fontMetrics().horizontalAdvance(Q(text)) + 4 * list->frameWidth() +
                    list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  list->setMinimumWidth(std::max(list->minimumWidth(), width));
  return combo->count() - 1;
}

void QtDialogWindow::ComboSetCurSel(int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(ControlWidget(id));
  if (!combo) return;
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
  // A picture larger than its button is scaled down to fit inside the button's edge.
  QSize size = ArtSize(image);
  if (qobject_cast<QPushButton*>(button) &&
      (size.width() > button->width() || size.height() > button->height())) {
    size = size.scaled(button->size() - QSize(6, 6), Qt::KeepAspectRatio);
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
  QTimer*& timer = timers_[timer_id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer_id] {
      if (!ended_) dialog_.DispatchTimer(timer_id);
    });
  }
  timer->start(milliseconds);
}

void QtDialogWindow::KillTimer(int timer_id) {
  auto it = timers_.find(timer_id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

int QtDialogWindow::ShowMessageBox(const std::string& text, const std::string& caption,
                                   uint32_t style) {
  QMessageBox box(isVisible() ? this : nullptr);
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  box.setIcon((style & kBoxIconError) ? QMessageBox::Critical : QMessageBox::Information);
  if (style & kBoxYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int answer = box.exec();
  if (answer == QMessageBox::Yes) return kIdYes;
  if (answer == QMessageBox::No) return kIdNo;
  return kIdOk;
}

bool QtDialogWindow::ChooseOpenFile(const FileDialogRequest& request, std::string* path) {
  QStringList filters;
  for (const auto& [label, pattern] : request.filters) {
    // "*.*" means every file, with or without an extension.
    filters << QStringLiteral("%1 (%2)").arg(Q(label), pattern == "*.*" ? "*" : Q(pattern));
  }
  QFileDialog chooser(this);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setFileMode(request.prompt_to_create ? QFileDialog::AnyFile
                                               : QFileDialog::ExistingFile);
  chooser.setNameFilters(filters);
  for (;;) {
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
    const QString chosen = chooser.selectedFiles().first();
    if (QFileInfo::exists(chosen) ||
        QMessageBox::question(&chooser, windowTitle(),
                              tr("%1\nThis file does not exist.\nCreate the file?").arg(chosen)) ==
            QMessageBox::Yes) {
      *path = S(chosen);
      return true;
    }
  }
}

void QtDialogWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event->modifiers() & ~(Qt::KeypadModifier)) break;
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
  event->ignore();
  dialog_.DispatchCancelAction();
}

// QDialog routes Escape and its own default actions here; the dialog decides instead.
void QtDialogWindow::reject() {
  if (!ended_) dialog_.DispatchCancelAction();
}

void QtDialogWindow::accept() {
  if (!ended_) dialog_.DispatchDefaultAction();
}

bool QtDialogWindow::event(QEvent* event) {
  // F1 and "What's This?" help do nothing.
  if (event->type() == QEvent::WhatsThis || event->type() == QEvent::EnterWhatsThisMode) {
    return true;
  }
  return QDialog::event(event);
}

void QtDialogWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) {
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
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace orvane::fw::qt
