// The station window headless: each event shown on its tile and in the counters, read from the
// widgets by their names; a run of the real station engine on four simulated ports with faults;
// Start, Stop and a second Stop; the status words whole and growing with the window; a job that
// cannot be used refused in a box. Under a virtual display of each screen size the window opens
// on it; with STATION_SCREENSHOT set a screenshot of it in the middle of a run is saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <regex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/station_program.h"
#include "app/station_window.h"
#include "base/sha256.h"
#include "engine/station_shift.h"
#include "support/image_text.h"
#include "support/patterns.h"
#include "support/temp_folder.h"

#include <zlib.h>

// fontconfig's caches, and the accessibility bus the window joins on a real display (the
// screenshot), are the system libraries' to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

void EnsureApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "dorvane";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
}

// A bounded wait for the station's threads, with the window's events handled meanwhile.
bool ProcessEventsUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The window's own events after a change: its layout and the fonts fitted to it.
void Settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string LabelText(const QWidget& window, const std::string& name) {
  const auto* label = window.findChild<QLabel*>(QString::fromStdString(name));
  return label != nullptr ? label->text().toStdString() : "<no " + name + ">";
}

std::string TileState(const QWidget& window, const std::string& port) {
  const auto* tile = window.findChild<QFrame*>(QString::fromStdString("tile-" + port));
  return tile != nullptr ? tile->property("state").toString().toStdString() : "<no tile>";
}

QPushButton* StartStop(const QWidget& window) {
  return window.findChild<QPushButton*>("startStop");
}

void PressSpace(QWidget& window) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(&window, &press);
}

// Qt paints a window of a whole screen with threads of its own pool, which ThreadSanitizer
// cannot follow (Qt is not built for it) and reports as races inside Qt. The window's own code
// runs on one thread; these cases run in the other builds and under Xvfb.
#if defined(__SANITIZE_THREAD__)
#define SkipUnderThreadSanitizer() GTEST_SKIP() << "Qt's own pooled threads are not instrumented"
#else
#define SkipUnderThreadSanitizer() (void)0
#endif

class StationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    std::ofstream(folder_ / "image.txt") << test_support::ImageText(test_support::Pattern(7), 0, 0xFF);
  }
  // The window's job from the station's words, with the image and a store of the test's own.
  StationStart Job(std::vector<std::string> words) const {
    words.insert(words.end(), {"--file", folder_ / "image.txt", "--station-db",
                               folder_ / "station.sqlite", "--log", folder_ / "HidLog.txt"});
    StationStart start;
    const std::string error = ParseStationWords(WindowWords(words), start);
    EXPECT_EQ(error, "");
    return start;
  }
  // The window takes a job file and the simulation options only: the other options of `words`
  // go into a job file of the test's own, named after the job files given.
  std::vector<std::string> WindowWords(const std::vector<std::string>& words) const {
    std::vector<std::string> kept;
    std::ofstream job(folder_ / "options.ini");
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      const bool valued = i + 1 < words.size() && !words[i + 1].starts_with("--");
      if (word == "--job" || word.starts_with("--sim") || word == "--fullscreen") {
        kept.push_back(word);
        if (valued) kept.push_back(words[++i]);
        continue;
      }
      job << word.substr(2) << " = " << (valued ? words[++i] : "true") << "\n";
    }
    kept.insert(kept.end(), {"--job", folder_ / "options.ini"});
    // A job file others may change is refused, whatever the umask made of them.
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
      if (kept[i] != "--job") continue;
      std::filesystem::permissions(kept[i + 1],
                                   std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
    }
    return kept;
  }
  TempFolder folder_;
};

engine::PartResult Part(const std::string& port, engine::PartEnd end, const std::string& serial,
                        const std::string& reason,
                        std::optional<engine::MismatchAt> firstMismatch = std::nullopt,
                        const std::string& outcomeText = "Pass") {
  engine::PartResult part;
  part.report.outcomeText = outcomeText;
  part.port = port;
  part.end = end;
  part.report.status = end == engine::PartEnd::Passed ? 0 : end == engine::PartEnd::Failed ? 1 : 4;
  part.report.serial = serial;
  part.report.firstMismatch = firstMismatch;
  part.seconds = 0.64;
  part.reason = reason;
  return part;
}

// Each event, shown: the tile's state, words and progress, and the counters.
TEST_F(StationWindowTest, EachEventShowsOnItsTileAndInTheCounters) {
  StationWindow window(Job({"--port", "a", "--port", "b"}).options, std::nullopt);
  using engine::PartEnd;
  const struct {
    const char* what;
    std::function<void(StationWindow&)> event;
    std::string port;
    std::string state;   // the tile's state property
    std::string word;    // its big word
    std::string detail;  // its smaller lines
    std::string passed, failed, yield;
  } steps[] = {
      {"before any event", [](StationWindow&) {}, "a", "ready", "READY", "press Start", "0",
       "0", "-"},
      {"a new port", [](StationWindow& w) { w.ShowPorts({"a", "b", "c"}); }, "c", "ready",
       "READY", "press Start", "0", "0", "-"},
      {"a port waits", [](StationWindow& w) { w.ShowWaiting("b"); }, "b", "waiting", "WAITING",
       "waiting for a device", "0", "0", "-"},
      {"plugged", [](StationWindow& w) { w.ShowProgramming("a", engine::Phase::Starting, 0); }, "a",
       "programming", "PROGRAMMING", "starting", "0", "0", "-"},
      {"writing", [](StationWindow& w) { w.ShowProgramming("a", engine::Phase::Writing, 37); }, "a",
       "programming", "PROGRAMMING", "writing", "0", "0", "-"},
      {"reading back", [](StationWindow& w) { w.ShowProgramming("a", engine::Phase::ReadingBack, 62); },
       "a", "programming", "PROGRAMMING", "reading back", "0", "0", "-"},
      {"passed",
       [](StationWindow& w) {
         w.ShowPartEnded(Part("a", PartEnd::Passed, "1003", ""), {1, 0, 0.5});
       },
       "a", "pass", "PASS", "serial 1003\n0.64 s", "1", "0", "100.0%"},
      {"the result stays while the port waits",
       [](StationWindow& w) { w.ShowWaiting("a"); }, "a", "pass", "PASS",
       "serial 1003\n0.64 s", "1", "0", "100.0%"},
      {"failed with its first difference",
       [](StationWindow& w) {
         w.ShowPartEnded(Part("b", PartEnd::Failed, "1004", "Program EEPROM Failed!",
                              engine::MismatchAt{0x0102, 0x11, 0xFF}, "Data differs at 0x0102"),
                         {1, 1, 0.5});
       },
       "b", "fail", "FAIL",
       "Data differs at 0x0102, serial 1004\nProgram EEPROM Failed!\n"
       "first difference at 0x0102: file 0x11, device 0xFF",
       "1", "1", "50.0%"},
      {"unplugged",
       [](StationWindow& w) {
         w.ShowPartEnded(Part("c", PartEnd::Unplugged, "",
                              "the programmer sim:2 (1209:0001) was unplugged during the pass",
                              std::nullopt, "Part unplugged"),
                         {1, 2, 0.5});
       },
       "c", "unplugged", "UNPLUGGED",
       "Part unplugged\nthe programmer sim:2 (1209:0001) was unplugged during the pass", "1", "2",
       "33.3%"},
      {"the next part on a port that passed",
       [](StationWindow& w) { w.ShowProgramming("a", engine::Phase::Starting, 0); }, "a", "programming",
       "PROGRAMMING", "starting", "1", "2", "33.3%"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.event(window);
    EXPECT_EQ(TileState(window, step.port), step.state);
    EXPECT_EQ(LabelText(window, "state-" + step.port), step.word);
    EXPECT_EQ(LabelText(window, "detail-" + step.port), step.detail);
    const auto* progress = window.findChild<QProgressBar*>(
        QString::fromStdString("progress-" + step.port));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->isVisibleTo(&window), step.state == "programming");
    EXPECT_EQ(LabelText(window, "passed"), step.passed);
    EXPECT_EQ(LabelText(window, "failed"), step.failed);
    EXPECT_EQ(LabelText(window, "yield"), step.yield);
  }
  // Three parts in half an hour: six an hour.
  EXPECT_EQ(LabelText(window, "rate"), "6");
  EXPECT_EQ(window.findChild<QProgressBar*>("progress-a")->value(), 0);
}

// A job file's name, the image with its CRC-32 and the pool's next number, before and after a
// run of the real engine on four simulated ports, every fifth part write-protected. After each
// event the widgets must tell one change: a tile that took a part, or one part's end counted.
TEST_F(StationWindowTest, RunsFourPortsWithFaultsOnTheEngine) {
  std::ofstream(folder_ / "line.ini") << "name = Board rev. C\noperation = program\n"
                                         "serial = 0x7F0,4,dec\nserial-pool = demo\n"
                                         "serial-start = 1000\nloop = true\n";
  const StationStart start =
      Job({"--job", folder_ / "line.ini", "--sim-count", "4", "--sim-parts", "5",
           "--sim-fault-every", "5", "--sim-write-protect", "--count", "20"});
  StationWindow window(start.options, start.simulated);
  EXPECT_EQ(LabelText(window, "jobName"), "Board rev. C");
  const test_support::Eeprom image = test_support::Pattern(7);
  const std::uint32_t crc = static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, nullptr, 0), image.data(), 0x100));
  char crcText[16];
  std::snprintf(crcText, sizeof crcText, "0x%08X", crc);
  EXPECT_EQ(LabelText(window, "image"),
            std::string("Image: image.txt, CRC-32 ") + crcText + " over 0x000-0x0FF");
  EXPECT_EQ(LabelText(window, "pool"), "Pool demo: next 1000 (new pool)");
  const std::vector<std::string> ports = {"sim-0", "sim-1", "sim-2", "sim-3"};
  for (const std::string& port : ports) EXPECT_EQ(TileState(window, port), "ready");

  std::map<std::string, std::string> before;
  for (const std::string& port : ports) before[port] = "waiting";
  int passed = 0;
  int failed = 0;
  int events = 0;
  std::set<std::string> given;  // the serial numbers on the tiles that passed
  window.onShown = [&] {
    ++events;
    const int nowPassed = std::stoi(LabelText(window, "passed"));
    const int nowFailed = std::stoi(LabelText(window, "failed"));
    int changed = 0;
    for (const std::string& port : ports) {
      const std::string state = TileState(window, port);
      if (state == before[port]) continue;
      ++changed;
      if (state == "pass") {
        EXPECT_EQ(before[port], "programming") << port;
        EXPECT_EQ(nowPassed, passed + 1) << port;
        const std::string detail = LabelText(window, "detail-" + port);
        EXPECT_TRUE(detail.starts_with("serial 1")) << port;
        given.insert(detail.substr(7, detail.find('\n') - 7));
      } else if (state == "fail") {
        EXPECT_EQ(before[port], "programming") << port;
        EXPECT_EQ(nowFailed, failed + 1) << port;
        // The operator's words, the failed part's serial number, the system's message.
        EXPECT_TRUE(std::regex_match(
            LabelText(window, "detail-" + port),
            std::regex("Write-protected part, serial 1\\d+\nProgram EEPROM Failed!\n"
                       "first difference at 0x0000: [\\s\\S]*")))
            << LabelText(window, "detail-" + port);
      } else {
        EXPECT_EQ(state, "programming") << port << " from " << before[port];
      }
      before[port] = state;
    }
    const int counted = (nowPassed - passed) + (nowFailed - failed);
    EXPECT_LE(changed, 1);
    EXPECT_TRUE(counted == 0 || counted == 1) << counted;
    // A part's end is counted in the event that shows it on its tile.
    if (counted == 1) {
      EXPECT_EQ(changed, 1);
    }
    passed = nowPassed;
    failed = nowFailed;
  };
  int status = -1;
  window.onEnded = [&](int ended) { status = ended; };
  window.StartOrStop();
  EXPECT_EQ(StartStop(window)->text(), "Stop");
  for (const std::string& port : ports) EXPECT_EQ(TileState(window, port), "waiting");
  ASSERT_TRUE(ProcessEventsUntil([&] { return status != -1; }));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(LabelText(window, "passed"), "16");
  EXPECT_EQ(LabelText(window, "failed"), "4");
  EXPECT_EQ(LabelText(window, "yield"), "80.0%");
  EXPECT_GT(events, 20 * 3);
  EXPECT_EQ(StartStop(window)->text(), "Start");
  // Sixteen numbers used, none twice; the pool's next is one not used (a failed part's number,
  // written before the part failed, is retired).
  EXPECT_EQ(given.size(), 16u);
  const std::string pool = LabelText(window, "pool");
  ASSERT_TRUE(pool.starts_with("Pool demo: next 10")) << pool;
  const std::string next = pool.substr(std::string("Pool demo: next ").size());
  EXPECT_EQ(next.size(), 4u) << pool;
  EXPECT_LE(std::stoi(next), 1020) << pool;
  EXPECT_EQ(given.count(next), 0u) << pool;
}

QPushButton* NewShiftButton(const QWidget& window) {
  return window.findChild<QPushButton*>("newShift");
}

// The counters as the window shows them: passed/failed yield.
std::string Counters(const QWidget& window) {
  return LabelText(window, "passed") + "/" + LabelText(window, "failed") + " " +
         LabelText(window, "yield");
}

// With a store the counters are the shift's: shown from the store as the window opens (an
// earlier run's parts among them), counted on by the next run, and from zero after New shift,
// which asks first and is not offered while the station runs. Every third part fails.
TEST_F(StationWindowTest, TheCountersAreTheShiftsFromTheStore) {
  const StationStart start =
      Job({"--sim-parts", "3", "--sim-plug-ms", "0", "--sim-fault-every", "3",
           "--sim-write-protect", "--count", "3", "--station", "line1"});
  const auto run = [](StationWindow& window) {
    int status = -1;
    window.onEnded = [&](int ended) { status = ended; };
    window.StartOrStop();
    EXPECT_FALSE(NewShiftButton(window)->isEnabled());
    ASSERT_TRUE(ProcessEventsUntil([&] { return status != -1; }));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(NewShiftButton(window)->isEnabled());
  };
  {
    StationWindow first(start.options, start.simulated);
    ASSERT_NE(NewShiftButton(first), nullptr);
    EXPECT_EQ(Counters(first), "0/0 -");
    run(first);
    EXPECT_EQ(Counters(first), "2/1 66.7%");
  }
  StationWindow window(start.options, start.simulated);
  EXPECT_EQ(Counters(window), "2/1 66.7%");
  std::vector<QString> asked;
  bool confirmed = false;
  window.confirm = [&](const QString& question) {
    asked.push_back(question);
    return confirmed;
  };
  NewShiftButton(window)->click();
  EXPECT_EQ(Counters(window), "2/1 66.7%");
  confirmed = true;
  NewShiftButton(window)->click();
  EXPECT_EQ(Counters(window), "0/0 -");
  const QString question =
      "Start a new shift? The counters start again from zero; the records are kept.";
  EXPECT_EQ(asked, (std::vector<QString>{question, question}));
  run(window);
  EXPECT_EQ(Counters(window), "2/1 66.7%");
  EXPECT_EQ(Counters(StationWindow(start.options, start.simulated)), "2/1 66.7%");
}

// Without a store the counters are the run's own, and there is no shift to start anew.
TEST_F(StationWindowTest, WithoutAStoreThereIsNoNewShift) {
  StationStart start;
  ASSERT_EQ(ParseStationWords(WindowWords({"--file", folder_ / "image.txt", "--log",
                                           folder_ / "HidLog.txt", "--sim-parts", "1"}),
                              start),
            "");
  StationWindow window(start.options, start.simulated);
  EXPECT_EQ(NewShiftButton(window), nullptr);
  EXPECT_EQ(Counters(window), "0/0 -");
}

// Start, Stop (the parts in progress go on), a second Stop (they stop), by button and Space.
// Every part is silent: its pass runs until it is stopped.
TEST_F(StationWindowTest, StopEndsAfterThePartsInProgressAndASecondStopsThem) {
  const StationStart start =
      Job({"--sim-count", "2", "--sim-parts", "3", "--sim-silent"});
  StationWindow window(start.options, start.simulated);
  int status = -1;
  window.onEnded = [&](int ended) { status = ended; };
  PressSpace(window);
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return TileState(window, "sim-0") == "programming" &&
           TileState(window, "sim-1") == "programming";
  }));
  EXPECT_TRUE(window.Running());
  StartStop(window)->click();
  EXPECT_EQ(StartStop(window)->text(), "Stop now");
  // The silent parts are still being programmed: nothing ends until the second Stop.
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(TileState(window, "sim-0"), "programming");
  PressSpace(window);
  EXPECT_FALSE(StartStop(window)->isEnabled());
  ASSERT_TRUE(ProcessEventsUntil([&] { return status != -1; }));
  EXPECT_EQ(status, 3);
  // Stopped parts are neither passed nor failed: their own state, and no fall in the yield.
  for (const std::string port : {"sim-0", "sim-1"}) {
    EXPECT_EQ(TileState(window, port), "stopped") << port;
    EXPECT_EQ(LabelText(window, "detail-" + port), "stopped by the operator") << port;
  }
  EXPECT_EQ(LabelText(window, "failed"), "0");
  EXPECT_EQ(LabelText(window, "passed"), "0");
  EXPECT_EQ(StartStop(window)->text(), "Start");
  EXPECT_TRUE(StartStop(window)->isEnabled());
  EXPECT_FALSE(window.Running());
}

// One Stop: the parts in progress run to their end (here the --timeout of silent parts, long
// after the press), and no new part is taken.
TEST_F(StationWindowTest, OneStopLetsThePartsInProgressEnd) {
  const StationStart start =
      Job({"--sim-count", "2", "--sim-parts", "3", "--sim-silent", "--timeout", "3"});
  StationWindow window(start.options, start.simulated);
  int status = -1;
  window.onEnded = [&](int ended) { status = ended; };
  StartStop(window)->click();
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return TileState(window, "sim-0") == "programming" &&
           TileState(window, "sim-1") == "programming";
  }));
  PressSpace(window);
  EXPECT_EQ(StartStop(window)->text(), "Stop now");
  ASSERT_TRUE(ProcessEventsUntil([&] { return status != -1; }));
  EXPECT_EQ(status, 3);
  for (const std::string port : {"sim-0", "sim-1"}) {
    EXPECT_EQ(TileState(window, port), "fail") << port;
    // As on the command line, the request to finish is named as what stopped the part; the
    // part itself did not answer.
    EXPECT_EQ(LabelText(window, "detail-" + port), "Part does not answer\nstopped by the operator")
        << port;
  }
  // The counters are the store's shift, which counts the parts as the tiles show them: they
  // did not answer, and failed.
  EXPECT_EQ(LabelText(window, "failed"), "2");
  EXPECT_EQ(LabelText(window, "passed"), "0");
  const std::optional<station::Shift> shift = engine::StoredShift(start.options);
  ASSERT_TRUE(shift.has_value());
  EXPECT_EQ(shift->failed, 2);
  EXPECT_EQ(shift->stopped, 0);
}

// The tiles are READY until Start, wait for a device while the station runs, and are READY
// again once it has ended. The parts are plugged long after the Stop.
// A fault of the station (an image that is not the expected one) is one banner, when the
// window opens and after Start: the station ends with the fault's status and counts no part.
TEST_F(StationWindowTest, AFaultOfTheStationIsOneBanner) {
  const StationStart start = Job({"--sim-count", "2", "--sim-parts", "2", "--sim-plug-ms", "0",
                                  "--expect-crc", "0x00000001"});
  StationWindow window(start.options, start.simulated);
  const auto* status = window.findChild<QLabel*>("status");
  ASSERT_NE(status, nullptr);
  const auto expectBanner = [&] {
    EXPECT_TRUE(status->property("halted").toBool());
    EXPECT_TRUE(status->text().startsWith(
        "The station halted: refused: the image's CRC-32 over 0x000-0x0FF is "))
        << status->text().toStdString();
  };
  expectBanner();
  int ended = -1;
  window.onEnded = [&](int endedWith) { ended = endedWith; };
  StartStop(window)->click();
  ASSERT_TRUE(ProcessEventsUntil([&] { return ended != -1; }));
  EXPECT_EQ(ended, 6);
  expectBanner();
  EXPECT_EQ(LabelText(window, "passed"), "0");
  EXPECT_EQ(LabelText(window, "failed"), "0");
  for (const std::string port : {"sim-0", "sim-1"}) EXPECT_EQ(TileState(window, port), "ready");
}

TEST_F(StationWindowTest, TilesAreReadyBeforeStartAndAfterTheEnd) {
  const StationStart start =
      Job({"--sim-count", "2", "--sim-parts", "1", "--sim-plug-ms", "60000"});
  StationWindow window(start.options, start.simulated);
  const struct {
    const char* state;
    const char* word;
    const char* detail;
  } ready{"ready", "READY", "press Start"}, waiting{"waiting", "WAITING", "waiting for a device"};
  const auto expectTiles = [&](const auto& shown) {
    for (const std::string port : {"sim-0", "sim-1"}) {
      EXPECT_EQ(TileState(window, port), shown.state) << port;
      EXPECT_EQ(LabelText(window, "state-" + port), shown.word) << port;
      EXPECT_EQ(LabelText(window, "detail-" + port), shown.detail) << port;
    }
  };
  int status = -1;
  window.onEnded = [&](int ended) { status = ended; };
  expectTiles(ready);
  StartStop(window)->click();
  expectTiles(waiting);
  Settle();
  expectTiles(waiting);
  StartStop(window)->click();
  ASSERT_TRUE(ProcessEventsUntil([&] { return status != -1; }));
  EXPECT_EQ(status, 3);
  expectTiles(ready);
}

// A tile's status word and port name are whole: the word as wide and high as its font draws
// it, inside the window and, when given, the screen; no two tiles overlap.
void ExpectTilesWhole(const QWidget& window, const std::vector<std::string>& ports,
                      const QScreen* screen) {
  std::vector<QRect> tiles;
  for (const std::string& port : ports) {
    SCOPED_TRACE(port);
    const auto* tile = window.findChild<QFrame*>(QString::fromStdString("tile-" + port));
    ASSERT_NE(tile, nullptr);
    const QRect tileRect(tile->mapTo(&window, QPoint(0, 0)), tile->size());
    for (const QRect& other : tiles) EXPECT_FALSE(tileRect.intersects(other));
    tiles.push_back(tileRect);
    for (const std::string name : {"state-", "port-"}) {
      const auto* label = window.findChild<QLabel*>(QString::fromStdString(name + port));
      ASSERT_NE(label, nullptr);
      const std::string text = label->text().toStdString();
      ASSERT_FALSE(text.empty());
      EXPECT_TRUE(label->isVisibleTo(&window)) << text;
      const QFontMetrics metrics(label->font());
      EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width()) << text;
      EXPECT_LE(metrics.height(), label->contentsRect().height()) << text;
      const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
      EXPECT_TRUE(window.rect().contains(inWindow)) << text;
      EXPECT_TRUE(tileRect.contains(inWindow)) << text;
      if (screen != nullptr) {
        const QRect onScreen(label->mapToGlobal(QPoint(0, 0)), label->size());
        EXPECT_TRUE(screen->geometry().contains(onScreen)) << text;
      }
    }
  }
}

// The tiles as a run leaves them, each in a state of its own in turn: passed, programming,
// failed at its first difference, waiting, unplugged, ready.
void ShowMidRun(StationWindow& window, const std::vector<std::string>& ports) {
  using engine::PartEnd;
  engine::StationCounts counts;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const std::string& port = ports[i];
    counts.hours += 15.0 / 3600;
    switch (i % 6) {
      case 0:
        ++counts.passed;
        window.ShowPartEnded(Part(port, PartEnd::Passed, std::to_string(1000 + i), ""), counts);
        break;
      case 1:
        window.ShowProgramming(port, engine::Phase::ReadingBack, 72);
        break;
      case 2:
        ++counts.failed;
        window.ShowPartEnded(Part(port, PartEnd::Failed, std::to_string(1000 + i),
                                  "Program EEPROM Failed!", engine::MismatchAt{0x0102, 0x11, 0xFF},
                                  "Data differs at 0x0102"),
                             counts);
        break;
      case 3:
        window.ShowWaiting(port);
        break;
      case 4:
        ++counts.failed;
        window.ShowPartEnded(Part(port, PartEnd::Unplugged, std::to_string(1000 + i),
                                  "the programmer was unplugged during the pass", std::nullopt,
                                  "Part unplugged"),
                             counts);
        break;
      default:
        break;
    }
  }
}

// The job of a line with `tiles` ports: four simulated sockets, or sixteen named ports.
struct LineJob {
  std::vector<std::string> words;
  std::vector<std::string> ports;
};
LineJob LineOf(const std::string& jobFile, int tiles) {
  LineJob line{{"--job", jobFile}, {}};
  if (tiles == 4) {
    line.words.insert(line.words.end(), {"--sim-count", "4", "--sim-parts", "5"});
    line.ports = {"sim-0", "sim-1", "sim-2", "sim-3"};
    return line;
  }
  for (int i = 1; i <= tiles; ++i) {
    line.ports.push_back("bay-" + std::to_string(i));
    line.words.insert(line.words.end(), {"--port", line.ports.back()});
  }
  return line;
}

const char* const kLineJob = "name = Demo board, calibration 1.0\n"
                             "serial = 0x7F0,4,dec\nserial-pool = demo\n"
                             "serial-start = 1000\n";

// The screens the line has, smallest first, with four and sixteen tiles: every status word
// whole, and larger on a larger screen.
TEST_F(StationWindowTest, StatusWordsAreWholeAndGrowWithTheScreen) {
  SkipUnderThreadSanitizer();
  std::ofstream(folder_ / "line.ini") << kLineJob;
  const QSize screens[] = {{800, 600}, {1280, 720}, {2560, 1440}};
  for (const int tiles : {4, 16}) {
    qreal smaller = 0;
    for (const QSize& screen : screens) {
      SCOPED_TRACE(std::to_string(tiles) + " tiles at " + std::to_string(screen.width()) + "x" +
                   std::to_string(screen.height()));
      const LineJob line = LineOf(folder_ / "line.ini", tiles);
      const StationStart start = Job(line.words);
      StationWindow window(start.options, start.simulated);
      ShowMidRun(window, line.ports);
      window.resize(screen);
      window.show();
      ASSERT_TRUE(
          ProcessEventsUntil([&] { return window.isVisible() && window.size() == screen; }));
      Settle();
      ExpectTilesWhole(window, line.ports, nullptr);
      const qreal points = window.findChild<QLabel*>(
          QString::fromStdString("state-" + line.ports[0]))->font().pointSizeF();
      EXPECT_GT(points, smaller);
      smaller = points;
    }
  }
}

// The window on the screen it opens on, maximised or on the whole screen, four tiles and
// sixteen in the middle of a run; run under a virtual display of each size by its own tests,
// which save the screenshots (the sixteen tiles' with -16 before the extension).
TEST_F(StationWindowTest, FitsTheScreenItOpensOn) {
  SkipUnderThreadSanitizer();
  const char* shot = std::getenv("STATION_SCREENSHOT");
  std::ofstream(folder_ / "line.ini") << kLineJob;
  const struct {
    const char* what;
    int tiles;
    bool fullScreen;
    const char* shotSuffix;  // none: no screenshot
  } cases[] = {
      {"four tiles, maximised", 4, false, ""},
      {"sixteen tiles, maximised", 16, false, "-16"},
      {"four tiles on the whole screen", 4, true, nullptr},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    const LineJob line = LineOf(folder_ / "line.ini", each.tiles);
    const StationStart start = Job(line.words);
    StationWindow window(start.options, start.simulated);
    ShowMidRun(window, line.ports);
    ShowStationWindow(window, each.fullScreen);
    const QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QRect fills = each.fullScreen ? screen->geometry() : screen->availableGeometry();
    ASSERT_TRUE(ProcessEventsUntil([&] {
      return window.isVisible() && window.frameGeometry() == fills;
    }));
    Settle();
    EXPECT_EQ(window.isFullScreen(), each.fullScreen);
    EXPECT_EQ(window.isMaximized(), !each.fullScreen);
    ExpectTilesWhole(window, line.ports, screen);
    EXPECT_EQ(TileState(window, line.ports[0]), "pass");
    EXPECT_EQ(TileState(window, line.ports[1]), "programming");
    EXPECT_EQ(TileState(window, line.ports[2]), "fail");
    EXPECT_EQ(TileState(window, line.ports[3]), "waiting");
    if (shot != nullptr && each.shotSuffix != nullptr) {
      std::string path = shot;
      const std::size_t extension = path.rfind(".png");
      path.insert(extension == std::string::npos ? path.size() : extension, each.shotSuffix);
      EXPECT_TRUE(window.grab().save(QString::fromStdString(path))) << path;
    }
  }
}

// Closes the first top-level widget named `name` once it shows and is `settled`, after `seen`
// has looked at it; at most `tries` looks (the last one whether settled or not), then ends the
// event loop anyway.
void CloseWhenShown(const QString& name, std::function<void(QWidget&)> seen,
                    std::function<bool(const QWidget&)> settled = nullptr, int tries = 1000) {
  auto* timer = new QTimer;
  auto left = std::make_shared<int>(tries);
  QObject::connect(timer, &QTimer::timeout, [timer, name, seen, settled, left] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() != name || !widget->isVisible()) continue;
      if (settled && !settled(*widget) && *left > 1) break;
      timer->stop();
      timer->deleteLater();
      seen(*widget);
      widget->close();
      return;
    }
    if (--*left == 0) {
      timer->stop();
      timer->deleteLater();
      QApplication::quit();
    }
  });
  timer->start(10);
}

// A job that cannot be used is told in a message box as well as on standard error, in the
// window's own words, and the program ends with status 2 without opening the window.
TEST_F(StationWindowTest, AJobThatCannotBeUsedIsRefusedInABox) {
  const std::string badJob = folder_ / "bad.ini";
  std::ofstream(badJob) << "name = Bad\nserial-poll = demo\n";
  const std::string missing = folder_ / "missing.ini";
  const std::string goodJob = folder_ / "good.ini";
  std::ofstream(goodJob) << "name = Good\nfile = image.txt\n";
  std::filesystem::permissions(goodJob, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  const std::string beside =
      " does not apply to the station window: it runs a job file's job as it stands; give it in "
      "the job file (--job FILE)";
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {"an unknown key", {"--job", badJob}, badJob + ":2: unknown key 'serial-poll'"},
      {"no such job file", {"--job", missing},
       "cannot read the job file '" + missing + "': No such file or directory"},
      {"a word not for the window", {"--json"}, "--json does not apply to the station window"},
      {"another image beside the job", {"--job", goodJob, "--file", folder_ / "other.txt"},
       "--file" + beside},
      {"an option given with '='", {"--file=other.txt", "--job", goodJob}, "--file" + beside},
      {"a guard beside the job", {"--job", goodJob, "--simulate", "--expect-crc", "0x1"},
       "--expect-crc" + beside},
      {"an operation word", {"read", "--job", goodJob}, "'read'" + beside},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    std::string shown = "<no box>";
    CloseWhenShown("refusal", [&](QWidget& box) {
      shown = static_cast<QMessageBox&>(box).text().toStdString();
    });
    ::testing::internal::CaptureStderr();
    const int status = RunStationProgram(each.words, "dorvane");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(shown, each.error);
    // Qt's own warnings may follow.
    EXPECT_TRUE(printed.starts_with("dorvane: " + each.error + "\nTry 'dorvane --help'\n"))
        << printed;
    EXPECT_EQ(shown.find("dorvane-cli"), std::string::npos);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      EXPECT_NE(widget->objectName(), "station") << "the window opened";
    }
  }
}

// The header tells which job runs: the first digits of its file's SHA-256 on screen, all of them
// in the tooltip.
TEST_F(StationWindowTest, TheHeaderShowsTheJobFilesSha256) {
  const std::string contents = "name = Board\nfile = image.txt\n";
  std::ofstream(folder_ / "board.ini") << contents;
  std::filesystem::permissions(folder_ / "board.ini", std::filesystem::perms::others_write |
                                                          std::filesystem::perms::group_write,
                               std::filesystem::perm_options::remove);
  StationStart start;
  ASSERT_EQ(ParseStationWords({"--job", folder_ / "board.ini", "--simulate"}, start), "");
  StationWindow window(start.options, start.simulated);
  const std::string sha = base::Sha256Hex(contents);
  EXPECT_EQ(LabelText(window, "jobSha256"), "Job SHA-256: " + sha.substr(0, 12));
  const auto* label = window.findChild<QLabel*>("jobSha256");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->toolTip().toStdString(), sha);
}

// The program opens the window maximised on its screen, or with --fullscreen on the whole of it.
TEST_F(StationWindowTest, OpensMaximisedOrOnTheWholeScreen) {
  for (const bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "--fullscreen" : "maximised");
    std::vector<std::string> words = WindowWords({"--port", "a", "--file", folder_ / "image.txt"});
    if (fullScreen) words.insert(words.begin() + 2, "--fullscreen");
    bool seen = false;
    // The screen's whole or its room for windows, frame and all.
    const auto fills = [fullScreen](const QWidget& window) {
      const QScreen* screen = window.screen();
      if (screen == nullptr) return false;
      return window.frameGeometry() ==
             (fullScreen ? screen->geometry() : screen->availableGeometry());
    };
    CloseWhenShown(
        "station",
        [&](QWidget& window) {
          seen = true;
          EXPECT_EQ(window.isFullScreen(), fullScreen);
          EXPECT_EQ(window.isMaximized(), !fullScreen);
          EXPECT_TRUE(fills(window));
          EXPECT_EQ(TileState(window, "a"), "ready");
        },
        fills);
    EXPECT_EQ(RunStationProgram(words, "dorvane"), 0);
    EXPECT_TRUE(seen);
  }
}

}  // namespace
