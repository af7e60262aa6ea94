#include "app/station_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "app/station_job_info.h"
#include "app/station_layout.h"
#include "engine/station_shift.h"
#include "engine/stop_signals.h"

namespace {

// The engine's events, kept for the window's thread, which takes them on its timer: no port
// thread calls into Qt.
class QueuedEvents final : public engine::StationEvents {
 public:
  using Shown = std::function<void(StationWindow&)>;

  void Ports(const std::vector<std::string>& ports) override {
    Post([ports](StationWindow& w) { w.ShowPorts(ports); });
  }
  void Waiting(const std::string& port) override {
    Post([port](StationWindow& w) { w.ShowWaiting(port); });
  }
  void Programming(const std::string& port, engine::Phase phase, int percent) override {
    Post([port, phase, percent](StationWindow& w) { w.ShowProgramming(port, phase, percent); });
  }
  void PartEnded(const engine::PartResult& part, const engine::StationCounts& counts) override {
    Post([part, counts](StationWindow& w) { w.ShowPartEnded(part, counts); });
  }
  void Halted(const engine::StationFault& fault) override {
    Post([fault](StationWindow& w) { w.ShowHalted(fault); });
  }
  // The station's own notes (its ports, what stopped it) are the program's, on standard error.
  void Note(const std::string& line) override {
    std::fprintf(stderr, "dorvane: %s\n", line.c_str());
  }
  void Post(Shown shown) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(shown));
  }
  std::deque<Shown> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(queue_, {});
  }

 private:
  std::mutex mutex_;
  std::deque<Shown> queue_;
};

// How often the window takes the engine's events: quicker than an eye sees a tile change.
constexpr int kTakeEventsMs = 20;

// The tile's colour says its state before any word does. The fonts are sized from the window
// and the tiles (station_layout), so the style names none.
const char* const kStyle = R"(
  QFrame[state] { border-radius: 12px; }
  QFrame[state="ready"] { background: #56626c; }
  QFrame[state="waiting"] { background: #8a8f94; }
  QFrame[state="programming"] { background: #1f5fbf; }
  QFrame[state="pass"] { background: #24873a; }
  QFrame[state="fail"] { background: #c4271f; }
  QFrame[state="unplugged"] { background: #e07a10; }
  QFrame[state="stopped"] { background: #6a4c93; }
  QLabel#status[halted="true"] { background: #c4271f; color: white; font-weight: bold;
                                 padding: 6px; }
  QFrame[state] QLabel { color: white; background: transparent; }
  QPushButton#startStop { padding: 8px 48px; }
)";

// The tiles' gap, and how much larger than the ordinary text the job's name, the counts and
// the button are.
constexpr int kTileSpacing = 12;
constexpr qreal kTitleScale = 1.4;
constexpr qreal kButtonScale = 1.2;

// Texts that give way to the window rather than widen it: clipped or wrapped, never past the
// screen's edge.
void LetShrink(QLabel* label) {
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void SetPointSize(QWidget* widget, qreal points, bool bold = false) {
  QFont font = widget->font();
  font.setPointSizeF(points);
  font.setBold(bold);
  widget->setFont(font);
}

QLabel* Label(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// The tiles' area, which tells its size to the window: the tiles are placed by hand in rows.
class TileArea final : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> resized;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (resized) resized();
  }
};

QString Text(const std::string& text) { return QString::fromStdString(text); }

const char* const kNewShiftQuestion =
    "Start a new shift? The counters start again from zero; the records are kept.";

}  // namespace

const char* TileStateName(TileState state) {
  switch (state) {
    case TileState::Ready:
      return "ready";
    case TileState::Waiting:
      return "waiting";
    case TileState::Programming:
      return "programming";
    case TileState::Passed:
      return "pass";
    case TileState::Failed:
      return "fail";
    case TileState::Unplugged:
      return "unplugged";
    case TileState::Stopped:
      return "stopped";
  }
  return "waiting";
}

namespace {

// The system's reason a failed part's tile shows, with the first differing address when there
// is one.
std::string TileReason(const engine::PartResult& part, job::Operation operation) {
  std::string reason = part.reason.empty() ? "failed" : part.reason;
  // An erase's differences are from its fill byte, which the reason names already.
  const std::optional<engine::MismatchAt>& first = part.report.firstMismatch;
  if (!first || operation == job::Operation::Erase) return reason;
  char line[64];
  std::snprintf(line, sizeof line, "\nfirst difference at 0x%04X: file 0x%02X, device 0x%02X",
                first->address, first->expected, first->actual);
  return reason + line;
}

// A failed part's tile: the operator's words for its outcome with its serial number on one
// line (a small tile has few), then the system's message with the first difference.
std::string FailedTileText(const engine::PartResult& part, job::Operation operation) {
  const std::string& serial = part.report.serial;
  return part.report.outcomeText + (serial.empty() ? "" : ", serial " + serial) + "\n" +
         TileReason(part, operation);
}

}  // namespace

StationWindow::StationWindow(job::Options options,
                             std::optional<sim::ProgrammerSettings> simulated, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      simulated_(std::move(simulated)),
      events_(std::make_unique<QueuedEvents>()) {
  setObjectName("station");
  setWindowTitle("Dorvane station");
  setStyleSheet(kStyle);
  auto* layout = new QVBoxLayout(this);
  // The window's size is the screen's, never its texts' (which fit it instead).
  layout->setSizeConstraint(QLayout::SetNoConstraint);

  const std::string name = options_.jobName.empty() ? "Station" : options_.jobName;
  for (QLabel* label : {Label(Text(name), "jobName", this),
                        Label(Text("Image: " + ImageSummary(options_)), "image", this)}) {
    LetShrink(label);
    layout->addWidget(label);
  }
  // The job's identity: enough digits to compare at a glance, the whole value on hovering.
  if (!options_.jobSha256.empty()) {
    constexpr std::size_t kShownDigits = 12;
    QLabel* const sha = Label(Text("Job SHA-256: " + options_.jobSha256.substr(0, kShownDigits)),
                              "jobSha256", this);
    sha->setToolTip(Text(options_.jobSha256));
    LetShrink(sha);
    layout->addWidget(sha);
  }
  nextSerial_ = Label({}, "pool", this);
  LetShrink(nextSerial_);
  layout->addWidget(nextSerial_);
  ShowNextSerial();

  auto* tiles = new TileArea(this);
  tiles->resized = [this] { FitTiles(); };
  tiles->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  tiles_ = tiles;
  layout->addWidget(tiles_, 1);
  // The ports known before the start: --port's, else the simulated sockets.
  std::vector<std::string> ports = options_.ports;
  if (ports.empty() && simulated_ && options_.simulation.parts > 0) {
    for (unsigned i = 0; i < options_.simulation.count; ++i) {
      ports.push_back("sim-" + std::to_string(i));
    }
  }
  ShowPorts(ports);

  auto* counts = new QHBoxLayout;
  const auto count = [&](const QString& caption, const QString& objectName) {
    counts->addWidget(new QLabel(caption, this));
    QLabel* value = Label("0", objectName, this);
    value->setProperty("role", "count");
    counts->addWidget(value);
    counts->addSpacing(24);
    return value;
  };
  passed_ = count("Passed", "passed");
  failed_ = count("Failed", "failed");
  yield_ = count("Yield", "yield");
  rate_ = count("Parts per hour", "rate");
  yield_->setText("-");
  rate_->setText("-");
  counts->addStretch(1);
  layout->addLayout(counts);

  auto* controls = new QHBoxLayout;
  startStop_ = new QPushButton("Start", this);
  startStop_->setObjectName("startStop");
  startStop_->setFocusPolicy(Qt::NoFocus);  // Space belongs to the window
  connect(startStop_, &QPushButton::clicked, this, &StationWindow::StartOrStop);
  controls->addWidget(startStop_);
  // The shift lives in the store: without one the counters are the run's, and there is none.
  if (options_.station.InUse()) {
    newShift_ = new QPushButton("New shift", this);
    newShift_->setObjectName("newShift");
    newShift_->setFocusPolicy(Qt::NoFocus);
    connect(newShift_, &QPushButton::clicked, this, &StationWindow::NewShift);
    controls->addWidget(newShift_);
  }
  status_ = Label("Press Start (or Space) to begin", "status", this);
  status_->setWordWrap(true);
  LetShrink(status_);
  controls->addWidget(status_, 1);
  layout->addLayout(controls);

  takeEvents_ = new QTimer(this);
  takeEvents_->setInterval(kTakeEventsMs);
  connect(takeEvents_, &QTimer::timeout, this, [this] {
    for (const QueuedEvents::Shown& shown : static_cast<QueuedEvents&>(*events_).Take()) {
      shown(*this);
    }
  });
  // The window keeps the keyboard: nothing in it takes typing.
  setFocusPolicy(Qt::StrongFocus);
  confirm = [this](const QString& question) {
    return QMessageBox::question(this, "New shift", question) == QMessageBox::Yes;
  };
  if (newShift_ != nullptr) ShowStoredShift();
  // What would halt the station at its first part is told before any Start is offered as fine.
  if (const std::optional<engine::StationFault> fault = engine::FaultBeforeTheFirstPart(options_)) {
    ShowHalted(*fault);
  }
}

void ShowStationWindow(QWidget& window, bool fullScreen) {
  // Placed on the screen first: without a window manager to obey, the state alone sizes nothing.
  const QScreen* screen = window.screen();
  if (screen != nullptr) {
    window.setGeometry(fullScreen ? screen->geometry() : screen->availableGeometry());
  }
  if (fullScreen) {
    window.showFullScreen();
  } else {
    window.showMaximized();
  }
}

void StationWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const qreal text = TextPointSize(QApplication::font(), event->size());
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != tiles_) SetPointSize(child, text);
  }
  SetPointSize(findChild<QLabel*>("jobName"), text * kTitleScale, true);
  for (QLabel* count : {passed_, failed_, yield_, rate_}) {
    SetPointSize(count, text * kTitleScale, true);
  }
  SetPointSize(startStop_, text * kButtonScale);
  if (newShift_ != nullptr) SetPointSize(newShift_, text * kButtonScale);
}

void StationWindow::FitTiles() {
  if (tileOf_.empty()) return;
  const QFont base = QApplication::font();
  const int count = static_cast<int>(portOrder_.size());
  const TileGrid grid = ArrangeTiles(base, count, tiles_->size(), kTileSpacing);
  const QSize size = TileSize(grid, tiles_->size(), kTileSpacing);
  const TileLook look = FitTile(base, size);
  for (int i = 0; i < count; ++i) {
    const Tile& tile = tileOf_.at(portOrder_[i]);
    const int column = i % grid.columns;
    const int row = i / grid.columns;
    tile.frame->setGeometry(column * (size.width() + kTileSpacing),
                            row * (size.height() + kTileSpacing), size.width(), size.height());
    tile.frame->layout()->setContentsMargins(look.margin, look.margin, look.margin, look.margin);
    tile.frame->layout()->setSpacing(look.margin / 2);
    tile.state->setFont(look.state);
    tile.port->setFont(look.small);
    tile.detail->setFont(look.small);
    tile.progress->setFont(look.small);
    tile.progress->setFixedHeight(look.progressHeight);
  }
}

StationWindow::~StationWindow() {
  takeEvents_->stop();
  if (runner_.joinable()) {
    engine::RequestStopNow();
    runner_.join();
  }
}

void StationWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    StartOrStop();
    return;
  }
  QWidget::keyPressEvent(event);
}

StationWindow::Tile& StationWindow::TileOf(const std::string& port) {
  const auto found = tileOf_.find(port);
  if (found != tileOf_.end()) return found->second;
  Tile tile;
  tile.frame = new QFrame(tiles_);
  tile.frame->setObjectName(Text("tile-" + port));
  auto* layout = new QVBoxLayout(tile.frame);
  tile.port = Label(Text(port), Text("port-" + port), tile.frame);
  tile.port->setProperty("role", "port");
  LetShrink(tile.port);
  layout->addWidget(tile.port);
  tile.state = Label({}, Text("state-" + port), tile.frame);
  tile.state->setProperty("role", "state");
  // Tiles share the width equally, whatever their words.
  tile.state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(tile.state);
  tile.progress = new QProgressBar(tile.frame);
  tile.progress->setObjectName(Text("progress-" + port));
  tile.progress->setRange(0, 100);
  layout->addWidget(tile.progress);
  tile.detail = Label({}, Text("detail-" + port), tile.frame);
  tile.detail->setWordWrap(true);
  tile.detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(tile.detail);
  layout->addStretch(1);
  Tile& made = tileOf_.emplace(port, tile).first->second;
  portOrder_.push_back(port);
  if (running_) {
    SetState(made, TileState::Waiting, "WAITING", "waiting for a device");
  } else {
    SetState(made, TileState::Ready, "READY", "press Start");
  }
  // Shown once it has a state: its words take their colour from it when first polished.
  made.frame->show();
  FitTiles();
  return made;
}

void StationWindow::SetState(Tile& tile, TileState state, const QString& word,
                             const QString& detail) {
  tile.shownState = state;
  tile.frame->setProperty("state", TileStateName(state));
  tile.state->setText(word);
  tile.detail->setText(detail);
  tile.progress->setVisible(state == TileState::Programming);
  // A changed property takes its colour only when the style is applied again.
  tile.frame->style()->unpolish(tile.frame);
  tile.frame->style()->polish(tile.frame);
  const bool result = state == TileState::Passed || state == TileState::Failed ||
                      state == TileState::Unplugged || state == TileState::Stopped;
  if (result) {
    tile.resultState = state;
    tile.resultWord = word;
    tile.resultDetail = detail;
  }
}

void StationWindow::ShowPorts(const std::vector<std::string>& ports) {
  for (const std::string& port : ports) TileOf(port);
  if (onShown) onShown();
}

void StationWindow::ShowWaiting(const std::string& port) {
  Tile& tile = TileOf(port);
  // A part's result stays in sight until the next part goes in.
  if (tile.shownState == TileState::Programming || tile.shownState == TileState::Waiting ||
      tile.shownState == TileState::Ready) {
    SetState(tile, TileState::Waiting, "WAITING", "waiting for a device");
  }
  if (onShown) onShown();
}

void StationWindow::ShowProgramming(const std::string& port, engine::Phase phase, int percent) {
  const char* const words = engine::PhaseWord(phase);
  Tile& tile = TileOf(port);
  if (tile.shownState != TileState::Programming) {
    SetState(tile, TileState::Programming, "PROGRAMMING", Text(words));
  }
  tile.detail->setText(Text(words));
  tile.progress->setValue(std::clamp(percent, 0, 100));
  if (onShown) onShown();
}

void StationWindow::ShowPartEnded(const engine::PartResult& part, const engine::StationCounts& counts) {
  Tile& tile = TileOf(part.port);
  const std::string& serial = part.report.serial;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", part.seconds);
  switch (part.end) {
    case engine::PartEnd::Passed:
      SetState(tile, TileState::Passed, "PASS",
               Text((serial.empty() ? std::string() : "serial " + serial + "\n") +
                    seconds));
      break;
    case engine::PartEnd::Failed:
      SetState(tile, TileState::Failed, "FAIL", Text(FailedTileText(part, options_.operation)));
      if (options_.beep) QApplication::beep();
      break;
    case engine::PartEnd::Stopped:
      // Neither passed nor failed: the operator or a signal stopped it.
      SetState(tile, TileState::Stopped, "STOPPED", Text(part.reason));
      break;
    case engine::PartEnd::Unplugged:
      SetState(tile, TileState::Unplugged, "UNPLUGGED", Text(FailedTileText(part, options_.operation)));
      if (options_.beep) QApplication::beep();
      break;
  }
  ShowCounts(counts);
  if (part.end == engine::PartEnd::Passed && !serial.empty()) ShowNextSerial();
  if (onShown) onShown();
}

void StationWindow::SetBanner(bool halted, const QString& text) {
  halted_ = halted;
  status_->setProperty("halted", halted);
  status_->style()->unpolish(status_);
  status_->style()->polish(status_);
  status_->setText(text);
}

void StationWindow::ShowHalted(const engine::StationFault& fault) {
  SetBanner(true,
            Text("The station halted: " + fault.reason + ". Put it right, then press Start."));
  for (auto& [port, tile] : tileOf_) {
    if (tile.shownState != TileState::Programming) continue;
    SetState(tile, tile.resultState, tile.resultWord, tile.resultDetail);
  }
  if (onShown) onShown();
}

void StationWindow::ShowCounts(const engine::StationCounts& counts) {
  // With a store the counters are the shift's, earlier runs' parts among them; the rate is the
  // run's.
  engine::StationCounts shown = counts;
  if (counts.shift) {
    shown.passed = static_cast<unsigned>(counts.shift->passed);
    shown.failed = static_cast<unsigned>(counts.shift->failed);
    shown.stopped = static_cast<unsigned>(counts.shift->stopped);
  }
  passed_->setText(QString::number(shown.passed));
  failed_->setText(QString::number(shown.failed));
  yield_->setText(QString::asprintf("%.1f%%", shown.YieldPercent()));
  rate_->setText(QString::asprintf("%.0f", counts.PartsPerHour()));
}

void StationWindow::ShowStoredShift() {
  engine::StationCounts counts;
  counts.shift = engine::StoredShift(options_).value_or(station::Shift{});
  ShowCounts(counts);
  if (counts.shift->passed + counts.shift->failed == 0) yield_->setText("-");
  rate_->setText("-");
}

void StationWindow::NewShift() {
  if (running_ || newShift_ == nullptr || !confirm(kNewShiftQuestion)) return;
  std::string line;
  const bool started = engine::StartNewShift(options_, line) == 0;
  if (started) ShowStoredShift();
  // A fault's banner stays until the fault is put right.
  if (!halted_) {
    status_->setText(started ? Text("A new shift started: press Start (or Space) to begin")
                             : Text("Cannot start a new shift: " + line));
  }
}

void StationWindow::ShowIdle() {
  for (auto& [port, tile] : tileOf_) {
    if (tile.shownState != TileState::Ready && tile.shownState != TileState::Waiting) continue;
    if (running_) {
      SetState(tile, TileState::Waiting, "WAITING", "waiting for a device");
    } else {
      SetState(tile, TileState::Ready, "READY", "press Start");
    }
  }
}

void StationWindow::ShowNextSerial() {
  const std::string pool = PoolSummaryText(options_);
  nextSerial_->setText(Text(pool.empty() ? "No serial numbers" : "Pool " + pool));
}

void StationWindow::StartOrStop() {
  if (!running_) {
    engine::ClearStopRequests();
    running_ = true;
    finishing_ = false;
    startStop_->setText("Stop");
    if (newShift_ != nullptr) newShift_->setEnabled(false);
    SetBanner(false, "Running: plug in the parts");
    ShowIdle();
    takeEvents_->start();
    runner_ = std::thread([this] {
      const int status = engine::RunStation(options_, simulated_, *events_);
      static_cast<QueuedEvents&>(*events_).Post([status](StationWindow& w) { w.Ended(status); });
    });
    return;
  }
  if (!finishing_) {
    finishing_ = true;
    engine::RequestFinish();
    startStop_->setText("Stop now");
    status_->setText("Ending after the parts in progress; press again to stop them now");
    return;
  }
  engine::RequestStopNow();
  startStop_->setEnabled(false);
  status_->setText("Stopping the parts in progress");
}

void StationWindow::Ended(int status) {
  if (runner_.joinable()) runner_.join();
  takeEvents_->stop();
  running_ = false;
  finishing_ = false;
  startStop_->setEnabled(true);
  startStop_->setText("Start");
  if (newShift_ != nullptr) newShift_->setEnabled(true);
  if (!halted_) status_->setText(status == 3 ? "Stopped" : "Ended");
  ShowIdle();
  ShowNextSerial();
  if (onEnded) onEnded(status);
}
