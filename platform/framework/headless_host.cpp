/*
 * Runs a CDialog without a system window. The host keeps the controls' text, enabled state,
 * caption history and redraw counts, along with timers, posted messages, message boxes and
 * scripted file choices, all under m_mutex. One set of calls drives the dialog (Click, SetText,
 * PressEnter, PressEscape) and reads it back. The other set changes state as a window would
 * (SetControlText, Post, StartTimer, ShowMessageBox, End). PumpOnce delivers queued posts and then
 * due timers with the lock released. RunModal and RunUntil loop on it, sleeping in WaitForWork in
 * between.
 */
#include "platform/framework/headless_host.h"

#include <algorithm>

namespace framework {
namespace {
// RunUntil's longest sleep between looks at the caller's condition, which other threads may
// change without posting anything. Posts and due timers wake the loop at once; this is only the
// fallback, so it is long.
constexpr std::chrono::milliseconds kConditionRecheck{100};
}  // namespace

HeadlessHost::HeadlessHost(CDialog& dialog)
    : HeadlessHost(dialog, FindDialogTemplate(dialog.TemplateId())) {}

HeadlessHost::HeadlessHost(CDialog& dialog, const DialogTemplate& tmpl)
    : HeadlessHost(dialog, &tmpl) {}

// Without a template the host stays uncreated and has no controls, so Click, PressEnter, PumpOnce
// and RunModal all return at once. Each control starts enabled, with no typing limit (npos), an
// empty history and no redraws.
HeadlessHost::HeadlessHost(CDialog& dialog, const DialogTemplate* tmpl)
    : m_dialog(dialog), m_template(tmpl != nullptr ? *tmpl : DialogTemplate{}) {
  if (tmpl == nullptr) return;
  m_caption = m_template.caption;
  for (const DialogControl& control : m_template.controls) {
    m_controls.push_back(Control{control.id, control.kind, control.text, std::string::npos, true, {}, 0});
  }
  // The controls are listed before creation, so SetControlText or SetControlEnabled calls that
  // reach the host during creation find their control instead of returning false.
  m_created = CreateDialogWindow(m_dialog, m_template, *this);
}

HeadlessHost::~HeadlessHost() {
  // Only a window that was actually created is destroyed.
  if (m_created) DestroyDialogWindow(m_dialog);
}

HeadlessHost::Control* HeadlessHost::FindControl(int id) {
  auto found = std::find_if(m_controls.begin(), m_controls.end(),
                            [id](const Control& control) { return control.id == id; });
  return found != m_controls.end() ? &*found : nullptr;
}

const HeadlessHost::Control* HeadlessHost::FindControl(int id) const {
  // FindControl takes no lock itself: each caller holds m_mutex and uses the returned pointer only
  // while it holds the lock.
  return const_cast<HeadlessHost*>(this)->FindControl(id);
}

bool HeadlessHost::Click(int id) {
  // A missing or disabled control refuses the click and returns false without sending anything.
  if (!m_created || m_ended || !ControlEnabled(id).value_or(false)) return false;
  SendClick(m_dialog, id);
  return true;
}

void HeadlessHost::PressEscape() {
  if (!m_created || m_ended) return;
  // Escape goes straight to the dialog as IDCANCEL with BN_CLICKED and skips the enabled check, so
  // OnCancel runs even when there is no cancel control.
  m_dialog.WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

bool HeadlessHost::PressEnter() {
  if (!m_created || m_ended) return false;
  auto isDefault = [](const DialogControl& control) {
    return control.kind == ControlKind::DefPushButton;
  };
  // The first DefPushButton in template order wins. Because it goes through Click, a disabled
  // default button makes Enter return false.
  auto found = std::find_if(m_template.controls.begin(), m_template.controls.end(), isDefault);
  if (found == m_template.controls.end()) {
    // A dialog without a default button takes Enter as IDOK.
    m_dialog.WindowProc(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
  }
  return Click(found->id);
}

void HeadlessHost::SetText(int id, const std::string& text) {
  // With a limit of 3, "12345" becomes "123". npos means no limit, since substr(0, npos) keeps the
  // whole text. SetControlText takes the lock again, so the lock is released before the call.
  std::size_t limit = std::string::npos;
  {
    std::lock_guard lock(m_mutex);
    if (const Control* control = FindControl(id)) limit = control->maxTyped;
  }
  SetControlText(id, text.substr(0, limit));
}

void HeadlessHost::LimitControlText(int id, std::size_t maxLength) {
  std::lock_guard lock(m_mutex);
  if (Control* control = FindControl(id)) control->maxTyped = maxLength;
}

void HeadlessHost::HoldTimers(bool held) {
  {
    std::lock_guard lock(m_mutex);
    m_timersHeld = held;
  }
  m_wake.notify_one();
}

void HeadlessHost::SetMinimized(bool minimized) {
  std::lock_guard lock(m_mutex);
  m_minimized = minimized;
}

// An unknown id reads as empty text and as disabled.
std::string HeadlessHost::Text(int id) const { return ControlText(id).value_or(""); }

bool HeadlessHost::Enabled(int id) const { return ControlEnabled(id).value_or(false); }

bool HeadlessHost::HasControl(int id) const {
  std::lock_guard lock(m_mutex);
  return FindControl(id) != nullptr;
}

std::vector<std::string> HeadlessHost::CaptionHistory(int id) const {
  std::lock_guard lock(m_mutex);
  const Control* control = FindControl(id);
  // Holds every text set through SetControlText, SetText's included, in order and with repeats.
  return control != nullptr ? control->history : std::vector<std::string>{};
}

int HeadlessHost::RedrawCount(int id) const {
  std::lock_guard lock(m_mutex);
  const Control* control = FindControl(id);
  return control != nullptr ? control->redraws : 0;
}

int HeadlessHost::FocusedControl() const {
  std::lock_guard lock(m_mutex);
  return m_focused;
}

HICON HeadlessHost::Icon(bool big) const {
  std::lock_guard lock(m_mutex);
  return big ? m_bigIcon : m_smallIcon;
}

bool HeadlessHost::TimerRunning(UINT_PTR id) const {
  std::lock_guard lock(m_mutex);
  return std::any_of(m_timers.begin(), m_timers.end(),
                     [id](const Timer& timer) { return timer.id == id; });
}

INT_PTR HeadlessHost::Result() const {
  std::lock_guard lock(m_mutex);
  return m_result;
}

std::vector<std::string> HeadlessHost::MessageBoxes() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> texts;
  for (const MessageBoxRecord& box : m_messageBoxes) texts.push_back(box.text);
  return texts;
}

std::vector<MessageBoxRecord> HeadlessHost::MessageBoxRecords() const {
  std::lock_guard lock(m_mutex);
  return m_messageBoxes;
}

void HeadlessHost::ScriptFileDialog(std::optional<std::string> choice) {
  std::lock_guard lock(m_mutex);
  // Choices are handed out first in, first out. A scripted empty optional comes back just as it
  // does when the queue has run dry.
  m_fileChoices.push_back(std::move(choice));
}

std::vector<FileChoiceRequest> HeadlessHost::FileDialogRequests() const {
  std::lock_guard lock(m_mutex);
  return m_fileRequests;
}

void HeadlessHost::SetObserver(HeadlessObserver observer) {
  std::lock_guard lock(m_mutex);
  m_observer = std::move(observer);
}

// The whole posted queue is swapped out under the lock and delivered unlocked, so handlers can
// post again (those posts wait for the next pump) and call back into the host. The swap happens
// before the created and ended checks, so posts taken while the host is uncreated or ended are
// dropped. Returns true when any message or timer was delivered.
bool HeadlessHost::PumpOnce() {
  std::deque<PostedMessage> batch;
  {
    std::lock_guard lock(m_mutex);
    batch.swap(m_posted);
  }
  if (!m_created || m_ended) return false;
  bool delivered = false;
  for (const PostedMessage& posted : batch) {
    // If a handler ends the dialog, the rest of this batch is never delivered.
    if (m_ended) return delivered;
    DeliverPostedMessage(posted.target, posted.message, posted.wParam, posted.lParam);
    delivered = true;
  }
  const Clock::time_point now = Clock::now();
  std::vector<UINT_PTR> due;
  {
    std::lock_guard lock(m_mutex);
    // Held timers do not fire, but the posts above have already been delivered.
    if (m_timersHeld) return delivered;
    for (const Timer& timer : m_timers) {
      if (timer.due <= now) due.push_back(timer.id);
    }
  }
  for (UINT_PTR id : due) {
    if (m_ended) return delivered;
    {
      // An earlier handler may have stopped or restarted this timer.
      std::lock_guard lock(m_mutex);
      auto timer = std::find_if(m_timers.begin(), m_timers.end(),
                                [id](const Timer& t) { return t.id == id; });
      // A timer that a handler restarted now has due > now, so it waits out its new period.
      if (timer == m_timers.end() || timer->due > now) continue;
      // The next due time counts from now, not from the old due time. With a 100 ms period and a
      // pump at 350 ms, the timer fires once and is next due at 450 ms, with no catch-up ticks.
      timer->due = now + timer->period;
    }
    // WM_TIMER carries the timer id in wParam and is sent with the lock released.
    m_dialog.WindowProc(WM_TIMER, id, 0);
    delivered = true;
  }
  return delivered;
}

// Sleeps until limit or the earliest due timer, whichever comes first; timers are ignored while
// held. A post or End ends the wait early through the predicate, and a timer that is already due
// makes wait_until return at once.
void HeadlessHost::WaitForWork(Clock::time_point limit) {
  std::unique_lock lock(m_mutex);
  Clock::time_point until = limit;
  if (!m_timersHeld) {
    for (const Timer& timer : m_timers) until = std::min(until, timer.due);
  }
  const auto posted = [this] { return !m_posted.empty() || m_ended; };
  // time_point::max is treated as an untimed wait rather than passed as a deadline.
  if (until == Clock::time_point::max()) {
    m_wake.wait(lock, posted);
  } else {
    m_wake.wait_until(lock, until, posted);
  }
}

// Returns true once done holds. Otherwise, at the deadline it returns done()'s final value. The
// deadline is checked only after a pump that delivered nothing, and each sleep lasts at most
// kConditionRecheck.
bool HeadlessHost::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!done()) {
    if (PumpOnce()) continue;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return done();
    WaitForWork(std::min(deadline, now + kConditionRecheck));
  }
  return true;
}

void HeadlessHost::RunFor(std::chrono::milliseconds duration) {
  // The condition never holds, so the loop delivers work for the full duration.
  RunUntil([] { return false; }, duration);
}

bool HeadlessHost::SetControlText(int id, const std::string& text) {
  std::function<void(int, const std::string&)> notify;
  {
    std::lock_guard lock(m_mutex);
    Control* control = FindControl(id);
    if (control == nullptr) return false;
    control->text = text;
    control->history.push_back(text);
    // The observer is copied under the lock and called after the lock is released, so the callback
    // may call back into the host.
    notify = m_observer.controlText;
  }
  if (notify) notify(id, text);
  return true;
}

std::optional<std::string> HeadlessHost::ControlText(int id) const {
  std::lock_guard lock(m_mutex);
  const Control* control = FindControl(id);
  if (control == nullptr) return std::nullopt;
  return control->text;
}

bool HeadlessHost::SetControlEnabled(int id, bool enabled) {
  std::lock_guard lock(m_mutex);
  Control* control = FindControl(id);
  if (control == nullptr) return false;
  control->enabled = enabled;
  return true;
}

std::optional<bool> HeadlessHost::ControlEnabled(int id) const {
  std::lock_guard lock(m_mutex);
  const Control* control = FindControl(id);
  if (control == nullptr) return std::nullopt;
  return control->enabled;
}

void HeadlessHost::RedrawControl(int id) {
  std::lock_guard lock(m_mutex);
  if (Control* control = FindControl(id)) ++control->redraws;
}

void HeadlessHost::FocusControl(int id) {
  std::lock_guard lock(m_mutex);
  m_focused = id;
}

void HeadlessHost::SetCaption(const std::string& caption) {
  std::lock_guard lock(m_mutex);
  m_caption = caption;
}

std::string HeadlessHost::Caption() const {
  std::lock_guard lock(m_mutex);
  return m_caption;
}

HICON HeadlessHost::SetIcon(HICON icon, bool big) {
  std::lock_guard lock(m_mutex);
  HICON& slot = big ? m_bigIcon : m_smallIcon;
  HICON previous = slot;
  slot = icon;
  return previous;
}

bool HeadlessHost::IsMinimized() const {
  std::lock_guard lock(m_mutex);
  return m_minimized;
}

RECT HeadlessHost::ClientRect() const {
  // Converts dialog units to pixels as x × base / 4 and y × base / 8. For example, cx 200 gives 50
  // × kNominalBaseUnitX.
  return RECT{0, 0, m_template.cx * kNominalBaseUnitX / 4, m_template.cy * kNominalBaseUnitY / 8};
}

void HeadlessHost::StartTimer(UINT_PTR id, UINT milliseconds) {
  std::lock_guard lock(m_mutex);
  const std::chrono::milliseconds period{milliseconds};
  auto timer = std::find_if(m_timers.begin(), m_timers.end(),
                            [id](const Timer& t) { return t.id == id; });
  if (timer != m_timers.end()) {
    *timer = Timer{id, period, Clock::now() + period};
  } else {
    m_timers.push_back(Timer{id, period, Clock::now() + period});
  }
}

bool HeadlessHost::StopTimer(UINT_PTR id) {
  std::lock_guard lock(m_mutex);
  auto timer = std::find_if(m_timers.begin(), m_timers.end(),
                            [id](const Timer& t) { return t.id == id; });
  // Stopping an unknown id returns false.
  if (timer == m_timers.end()) return false;
  m_timers.erase(timer);
  return true;
}

void HeadlessHost::Post(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(PostedMessage{target, message, wParam, lParam});
  }
  // Wakes WaitForWork, whose predicate now sees a non-empty queue.
  m_wake.notify_one();
}

int HeadlessHost::ShowMessageBox(const std::string& text, const std::string& caption, UINT type) {
  const MessageBoxRecord box{text, caption, type};
  std::function<void(const MessageBoxRecord&)> notify;
  {
    std::lock_guard lock(m_mutex);
    m_messageBoxes.push_back(box);
    notify = m_observer.messageBox;
  }
  if (notify) notify(box);
  // Answers IDOK whatever buttons type asks for. The box is recorded before the observer sees it.
  return IDOK;
}

std::optional<std::string> HeadlessHost::ChooseFile(const FileChoiceRequest& request) {
  std::lock_guard lock(m_mutex);
  m_fileRequests.push_back(request);
  // The request is recorded even when no choice is scripted, and an empty result is returned in
  // that case.
  if (m_fileChoices.empty()) return std::nullopt;
  std::optional<std::string> choice = std::move(m_fileChoices.front());
  m_fileChoices.pop_front();
  return choice;
}

void HeadlessHost::End(INT_PTR result) {
  {
    std::lock_guard lock(m_mutex);
    m_result = result;
    // Clearing the timers means none fire after End. The notify below lets a waiting RunModal see
    // m_ended and return this result.
    m_timers.clear();
  }
  m_ended = true;
  m_wake.notify_one();
}

INT_PTR HeadlessHost::RunModal() {
  while (m_created && !m_ended) {
    // For an uncreated host this loop never runs, and Result is returned straight away.
    if (!PumpOnce()) WaitForWork(Clock::time_point::max());
  }
  return Result();
}

}  // namespace framework
