#include "app/station_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "app/station_job_info.h"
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

// Large enough to read at two metres; the tile's colour says its state before any word does.
const char* const kStyle = R"(
  QWidget { font-size: 20pt; }
  QLabel#jobName { font-size: 30pt; font-weight: bold; }
  QFrame[state] { border-radius: 12px; padding: 8px; }
  QFrame[state="waiting"] { background: #8a8f94; }
  QFrame[state="programming"] { background: #1f5fbf; }
  QFrame[state="pass"] { background: #24873a; }
  QFrame[state="fail"] { background: #c4271f; }
  QFrame[state="unplugged"] { background: #e07a10; }
  QFrame[state="stopped"] { background: #6a4c93; }
  QFrame[state] QLabel { color: white; background: transparent; }
  QLabel[role="port"] { font-size: 22pt; }
  QLabel[role="state"] { font-size: 26pt; font-weight: bold; }
  QLabel[role="count"] { font-size: 30pt; font-weight: bold; }
  QProgressBar { min-height: 28px; font-size: 16pt; }
  QPushButton#startStop { font-size: 26pt; padding: 12px 48px; }
)";

QLabel* Label(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

const char* TileStateName(TileState state) {
  switch (state) {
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

  const std::string name = options_.jobName.empty() ? "Station" : options_.jobName;
  layout->addWidget(Label(Text(name), "jobName", this));
  layout->addWidget(Label(Text("Image: " + ImageSummary(options_)), "image", this));
  nextSerial_ = Label({}, "pool", this);
  layout->addWidget(nextSerial_);
  ShowNextSerial();

  tiles_ = new QWidget(this);
  new QGridLayout(tiles_);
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
  status_ = Label("Press Start (or Space) to begin", "status", this);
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
  resize(1400, 800);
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
  tile.frame->setMinimumSize(260, 200);
  auto* layout = new QVBoxLayout(tile.frame);
  QLabel* name = Label(Text(port), Text("port-" + port), tile.frame);
  name->setProperty("role", "port");
  layout->addWidget(name);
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
  auto* grid = static_cast<QGridLayout*>(tiles_->layout());
  const int index = static_cast<int>(tileOf_.size());
  constexpr int kColumns = 4;
  grid->addWidget(tile.frame, index / kColumns, index % kColumns);
  grid->setColumnStretch(index % kColumns, 1);
  Tile& made = tileOf_.emplace(port, tile).first->second;
  SetState(made, TileState::Waiting, "WAITING", "waiting for a device");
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
}

void StationWindow::ShowPorts(const std::vector<std::string>& ports) {
  for (const std::string& port : ports) TileOf(port);
  if (onShown) onShown();
}

void StationWindow::ShowWaiting(const std::string& port) {
  Tile& tile = TileOf(port);
  // A part's result stays in sight until the next part goes in.
  if (tile.shownState == TileState::Programming || tile.shownState == TileState::Waiting) {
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
      SetState(tile, TileState::Failed, "FAIL", Text(TileReason(part, options_.operation)));
      if (options_.beep) QApplication::beep();
      break;
    case engine::PartEnd::Stopped:
      // Neither passed nor failed: the operator or a signal stopped it.
      SetState(tile, TileState::Stopped, "STOPPED", Text(part.reason));
      break;
    case engine::PartEnd::Unplugged:
      SetState(tile, TileState::Unplugged, "UNPLUGGED", Text(part.reason));
      if (options_.beep) QApplication::beep();
      break;
  }
  ShowCounts(counts);
  if (part.end == engine::PartEnd::Passed && !serial.empty()) ShowNextSerial();
  if (onShown) onShown();
}

void StationWindow::ShowCounts(const engine::StationCounts& counts) {
  passed_->setText(QString::number(counts.passed));
  failed_->setText(QString::number(counts.failed));
  yield_->setText(QString::asprintf("%.1f%%", counts.YieldPercent()));
  rate_->setText(QString::asprintf("%.0f", counts.PartsPerHour()));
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
    status_->setText("Running: plug in the parts");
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
  status_->setText(status == 3 ? "Stopped" : "Ended");
  ShowNextSerial();
  if (onEnded) onEnded(status);
}
