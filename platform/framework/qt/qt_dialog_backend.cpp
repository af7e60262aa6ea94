/*
 * Builds a Qt window from a dialog template and serves the framework's window requests on it. The
 * constructor creates one widget per control, sets up an eventfd-driven queue for messages posted
 * from other threads, and registers the dialog last. Clicks, timers, window closing and posted
 * messages all reach the dialog object through its WindowProc or delivery functions. End records
 * the result, stops the timers and closes the window. RunModal then returns that result.
 */
#include "platform/framework/qt/qt_dialog_backend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QValidator>

#include "platform/framework/qt/app_icon.h"

namespace framework {
namespace {

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TemplateDialog::TemplateDialog(std::function<void()> onCancel)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_onCancel(std::move(onCancel)) {}

// QDialog::reject is not called, so the window stays open until the dialog's handler calls End.
void TemplateDialog::reject() { m_onCancel(); }

// Example: "Text (*.txt)" with "*.txt;*.*" becomes "Text (*.txt *)"; filters are joined with ";;".
QString QtFileFilter(const std::vector<FileFilter>& filters) {
  QStringList entries;
  for (const FileFilter& filter : filters) {
    QString description = FromStd(filter.description);
    const int details = description.indexOf(QLatin1Char('('));
    // A description beginning with "(" is kept whole, because details must be above 0.
    if (details > 0) description = description.left(details).trimmed();
    QStringList patterns = FromStd(filter.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    }
    // An empty or all-";" pattern still offers every file.
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    entries << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
  }
  return entries.join(QStringLiteral(";;"));
}

QtDialogBackend::QtDialogBackend(CDialog& dialog, const DialogTemplate& tmpl)
    : m_dialog(dialog),
      m_window(std::make_unique<TemplateDialog>([this] {
        // Low word IDCANCEL, high word BN_CLICKED, the same as clicking a Cancel button.
        m_dialog.WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      })) {
  m_window->setWindowTitle(FromStd(tmpl.caption));
  m_window->setFont(DialogFont(tmpl));
  // Measured after setFont, so units follow the template's font and not the default one.
  m_units = BaseUnitsOf(m_window->font());
  m_window->setFixedSize(MapDialogRect(0, 0, tmpl.cx, tmpl.cy, m_units).size());
  // Created in template order, which is also the tab order.
  for (const DialogControl& control : tmpl.controls) {
    QWidget* widget = MakeControl(control);
    // Controls are children of m_window, so Qt deletes them with it; the two containers only
    // borrow them.
    widget->setGeometry(MapDialogRect(control.x, control.y, control.cx, control.cy, m_units));
    m_controlsInOrder.push_back(widget);
    m_controlsById.emplace(control.id, widget);
  }
  // Non-blocking, so the read loop in DeliverPosted stops once the counter is drained.
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m_wakeFd >= 0) {
    m_wakeNotifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, m_window.get());
    QObject::connect(m_wakeNotifier, &QSocketNotifier::activated, m_window.get(),
                     [this] { DeliverPosted(); });
  }
  // Every control and the wake notifier exist before this call, so the code it runs can reach them
  // by id or post to the window.
  m_created = CreateDialogWindow(m_dialog, tmpl, *this);
}

QtDialogBackend::~QtDialogBackend() {
  // The dialog is unregistered first, so nothing can post to this backend while it is being torn
  // down.
  if (m_created) DestroyDialogWindow(m_dialog);
  // Deleted before the descriptor is closed, so no notifier is left watching a closed fd.
  delete m_wakeNotifier;
  m_wakeNotifier = nullptr;
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void QtDialogBackend::DeliverPosted() {
  std::uint64_t wakes = 0;
  // One read normally empties the counter; the loop ends at the read that fails with EAGAIN.
  while (::read(m_wakeFd, &wakes, sizeof wakes) > 0) {
  }
  std::deque<PostedMessage> posted;
  {
    std::lock_guard lock(m_postedMutex);
    // The queue is swapped out under the lock, and delivered unlocked, so handlers may Post again
    // without deadlocking; such messages wait for the next wake.
    posted.swap(m_posted);
  }
  for (const PostedMessage& message : posted) {
    // Messages still queued once the dialog has ended are dropped.
    if (m_ended) break;
    DeliverPostedMessage(message.target, message.message, message.wParam, message.lParam);
  }
}

QWidget* QtDialogBackend::MakeControl(const DialogControl& control) {
  QWidget* widget = nullptr;
  const QString text = FromStd(control.text);
  switch (control.kind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, m_window.get());
      // Lets Enter press any focused button, while setDefault picks the one Enter presses
      // otherwise.
      button->setAutoDefault(true);
      button->setDefault(control.kind == ControlKind::DefPushButton);
      const int id = control.id;
      QObject::connect(button, &QPushButton::clicked, m_window.get(),
                       [this, id] { SendClick(m_dialog, id); });
      widget = button;
      break;
    }
    case ControlKind::StaticRight: {
      auto* label = new QLabel(text, m_window.get());
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      widget = label;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(text, m_window.get());
      edit->setFrame(control.Border());
      widget = edit;
      break;
    }
  }
  // Labels keep Qt's default focus policy; the other kinds follow the template's tab stop flag.
  if (control.kind != ControlKind::StaticRight) {
    widget->setFocusPolicy(control.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
  }
  return widget;
}

QWidget* QtDialogBackend::Control(int id) const {
  auto found = m_controlsById.find(id);
  return found != m_controlsById.end() ? found->second : nullptr;
}

bool QtDialogBackend::SetControlText(int id, const std::string& text) {
  QWidget* widget = Control(id);
  // An unknown id gives a null widget, every qobject_cast fails, and false is returned.
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(FromStd(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(FromStd(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(FromStd(text));
  } else {
    return false;
  }
  return true;
}

std::optional<std::string> QtDialogBackend::ControlText(int id) const {
  QWidget* widget = Control(id);
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  return std::nullopt;
}

bool QtDialogBackend::SetControlEnabled(int id, bool enabled) {
  QWidget* widget = Control(id);
  if (widget == nullptr) return false;
  widget->setEnabled(enabled);
  return true;
}

std::optional<bool> QtDialogBackend::ControlEnabled(int id) const {
  QWidget* widget = Control(id);
  if (widget == nullptr) return std::nullopt;
  return widget->isEnabled();
}

namespace {

// Refuses typing or pasting past a length. QLineEdit's own maximum would also cut text the
// program sets, and a path cut short names another file; validators leave setText alone.
class LengthLimit final : public QValidator {
 public:
  LengthLimit(int maxLength, QObject* parent) : QValidator(parent), m_maxLength(maxLength) {}
  State validate(QString& input, int&) const override {
    return input.size() <= m_maxLength ? Acceptable : Invalid;
  }

 private:
  int m_maxLength;
};

}  // namespace

void QtDialogBackend::LimitControlText(int id, std::size_t maxLength) {
  if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) {
    // Clamped so the cast to int cannot overflow; for example, a limit of 100000 becomes 32767.
    const int limit = static_cast<int>(std::min<std::size_t>(maxLength, 32767));
    // Parented to the edit, so it is deleted with the edit.
    edit->setValidator(new LengthLimit(limit, edit));
  }
}

void QtDialogBackend::RedrawControl(int id) {
  if (QWidget* widget = Control(id)) widget->repaint();
}

void QtDialogBackend::FocusControl(int id) {
  if (QWidget* widget = Control(id)) widget->setFocus(Qt::OtherFocusReason);
}

void QtDialogBackend::SetCaption(const std::string& caption) {
  m_window->setWindowTitle(FromStd(caption));
}

std::string QtDialogBackend::Caption() const { return m_window->windowTitle().toStdString(); }

HICON QtDialogBackend::SetIcon(HICON icon, bool big) {
  // The previous handle is kept only to be returned, as a Windows WM_SETICON caller expects.
  HICON& slot = big ? m_bigIcon : m_smallIcon;
  HICON previous = slot;
  slot = icon;
  // Every icon resource of ours is the application's icon.
  m_window->setWindowIcon(icon != nullptr ? ApplicationIcon() : QIcon());
  return previous;
}

bool QtDialogBackend::IsMinimized() const { return m_window->isMinimized(); }

RECT QtDialogBackend::ClientRect() const {
  return RECT{0, 0, m_window->width(), m_window->height()};
}

void QtDialogBackend::StartTimer(UINT_PTR id, UINT milliseconds) {
  // The first use of an id inserts null here, so a timer is created once and later calls only
  // restart it.
  QTimer*& timer = m_timers[id];
  if (timer == nullptr) {
    timer = new QTimer(m_window.get());
    QObject::connect(timer, &QTimer::timeout, m_window.get(), [this, id] {
      // Checked at fire time, because a timeout already queued can still arrive after End.
      if (!m_ended) m_dialog.WindowProc(WM_TIMER, id, 0);
    });
  }
  // Starting a running timer restarts its interval from now.
  timer->start(static_cast<int>(milliseconds));
}

bool QtDialogBackend::StopTimer(UINT_PTR id) {
  auto found = m_timers.find(id);
  if (found == m_timers.end()) return false;
  found->second->stop();
  // A timer may be stopped from its own timeout; let Qt delete it once that has returned.
  found->second->deleteLater();
  m_timers.erase(found);
  return true;
}

void QtDialogBackend::Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(m_postedMutex);
    // May run on any thread; only the queue and the eventfd are touched here.
    m_posted.push_back({target, message, wParam, lParam});
  }
  const std::uint64_t one = 1;
  // Adds one to the eventfd counter, which makes the notifier fire DeliverPosted on the window's
  // thread.
  [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
}

// The type is ignored; only an OK button is shown, and the result is always IDOK.
int QtDialogBackend::ShowMessageBox(const std::string& text, const std::string& caption, UINT) {
  QMessageBox box(QMessageBox::NoIcon, FromStd(caption), FromStd(text), QMessageBox::Ok,
                  m_window.get());
  box.exec();
  return IDOK;
}

std::optional<std::string> QtDialogBackend::ChooseFile(const FileChoiceRequest& request) {
  QString start = FromStd(request.initialName);
  // An initial name is preferred; the directory is used only when no name is given.
  if (start.isEmpty()) start = FromStd(request.initialDirectory);
  QFileDialog chooser(m_window.get(), FromStd(request.title), start,
                      QtFileFilter(request.filters));
  if (request.save) {
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is turned off unless
    // OFN_OVERWRITEPROMPT was requested.
    if ((request.flags & OFN_OVERWRITEPROMPT) == 0) {
      chooser.setOption(QFileDialog::DontConfirmOverwrite);
    }
  } else {
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    // Without "must exist" a new file name may be typed, as the Windows chooser allows.
    chooser.setFileMode((request.flags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                                  : QFileDialog::AnyFile);
  }
  // Cancelling, or accepting with nothing selected, yields no path.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return chooser.selectedFiles().first().toStdString();
}

void QtDialogBackend::End(INT_PTR result) {
  m_ended = true;
  m_result = result;
  // No WM_TIMER reaches the dialog once it has ended.
  for (auto& [id, timer] : m_timers) timer->stop();
  // Makes a running exec return; before exec has started, it only sets the result.
  m_window->done(static_cast<int>(result));
}

INT_PTR QtDialogBackend::RunModal() {
  // A dialog ended during construction, for instance from its initialisation, is never shown, and
  // the result stored by End is returned.
  if (m_created && !m_ended) m_window->exec();
  return m_result;
}

}  // namespace framework
