// dorvane --station: the line's window. One tile per port in the colour of its state, seen
// from across the room, the counters (the shift's, with a store), Start/Stop and New shift; the
// job is shown, never changed here.
// The station runs on the command line's engine in a thread of its own; its events are queued
// and taken by the window's own thread, so no other thread touches a widget.
#pragma once

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "job/options.h"
#include "engine/station_loop.h"
#include "sim/programmer.h"

// A tile's states; its "state" property holds the name, which the style colours. Ready: before
// Start, and after the station has ended.
enum class TileState { Ready, Waiting, Programming, Passed, Failed, Unplugged, Stopped };
const char* TileStateName(TileState state);

class StationWindow : public QWidget {
 public:
  StationWindow(job::Options options, std::optional<sim::ProgrammerSettings> simulated,
                QWidget* parent = nullptr);
  ~StationWindow() override;

  bool Running() const { return running_; }

  // The engine's events, on the window's thread.
  void ShowPorts(const std::vector<std::string>& ports);
  void ShowWaiting(const std::string& port);
  void ShowProgramming(const std::string& port, engine::Phase phase, int percent);
  void ShowPartEnded(const engine::PartResult& part, const engine::StationCounts& counts);
  // A fault of the station: one banner with the reason and what to do; the tiles keep their
  // last part.
  void ShowHalted(const engine::StationFault& fault);

  // Start; while running, the first press ends after the parts in progress, the second stops
  // them at once.
  void StartOrStop();
  // Asks, and begins a new shift in the store: the counters start again from zero.
  void NewShift();

  // Asks the operator to confirm `question`; a message box unless set.
  std::function<bool(const QString& question)> confirm;

  // Told after each event is shown, and when the station has ended (its exit status).
  std::function<void()> onShown;
  std::function<void(int)> onEnded;

 protected:
  // Space: Start or Stop, as the button.
  void keyPressEvent(QKeyEvent* event) override;
  // The text grows and shrinks with the window.
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Tile {
    QFrame* frame = nullptr;
    QLabel* state = nullptr;
    QLabel* detail = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* port = nullptr;
    TileState shownState = TileState::Ready;
    // The last part's result, which the tile shows again when a halt ends the part after it.
    TileState resultState = TileState::Ready;
    QString resultWord = "READY";
    QString resultDetail = "press Start";
  };

  Tile& TileOf(const std::string& port);
  void SetState(Tile& tile, TileState state, const QString& word, const QString& detail);
  void ShowCounts(const engine::StationCounts& counts);
  // The shift's figures as the store holds them (zero before one has begun).
  void ShowStoredShift();
  void ShowNextSerial();
  // The tiles in rows across their area, each word sized to its tile.
  void FitTiles();
  // Every idle tile, READY or WAITING as the station runs or not.
  void ShowIdle();
  // The status line: plain, or the banner of a fault that halted the station.
  void SetBanner(bool halted, const QString& text);

 public:
  // The station's end, on the window's thread.
  void Ended(int status);

 private:

  const job::Options options_;
  const std::optional<sim::ProgrammerSettings> simulated_;
  std::unique_ptr<engine::StationEvents> events_;
  std::thread runner_;
  QTimer* takeEvents_ = nullptr;
  bool running_ = false;
  bool finishing_ = false;
  QWidget* tiles_ = nullptr;
  std::map<std::string, Tile> tileOf_;
  QLabel* nextSerial_ = nullptr;
  QLabel* passed_ = nullptr;
  QLabel* failed_ = nullptr;
  QLabel* yield_ = nullptr;
  QLabel* rate_ = nullptr;
  QLabel* status_ = nullptr;
  bool halted_ = false;  // the status line holds a fault's banner
  QPushButton* startStop_ = nullptr;
  QPushButton* newShift_ = nullptr;  // none without a store in use
  std::vector<std::string> portOrder_;  // the tiles' order on the screen
};

// Shows the window filling the screen it opens on: maximised, or the whole screen with no
// frame (`fullScreen`, a kiosk).
void ShowStationWindow(QWidget& window, bool fullScreen);
