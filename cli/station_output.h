// The command line's station output: --loop's result lines and summary, --all's lines prefixed
// with the port, or with --json the same events as JSON Lines.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "job/options.h"
#include "engine/station_loop.h"

namespace cli {

// "Summary: 20 parts, 16 passed, 4 failed, yield 80.0%, 5400 parts per hour".
std::string SummaryLine(const engine::StationCounts& counts);

// The station's own notes on `err`, as the command line's.
class StationNotes : public engine::StationEvents {
 public:
  explicit StationNotes(FILE* err) : err_(err) {}
  void Note(const std::string& line) override;
  // One line: the fault and its reason.
  void Halted(const engine::StationFault& fault) override;

 protected:
  FILE* err_;
};

// `out` for results, `err` for what the parts printed on standard error.
class StationLines final : public StationNotes {
 public:
  StationLines(bool all, FILE* out, FILE* err) : StationNotes(err), all_(all), out_(out) {}
  void PartEnded(const engine::PartResult& part, const engine::StationCounts& counts) override;
  void Finished(const engine::StationCounts& counts) override;

 private:
  bool all_;
  FILE* out_;
};

// Every event as one JSON object on `out`; what the parts printed goes to `err`, prefixed.
class StationJson final : public StationNotes {
 public:
  StationJson(FILE* out, FILE* err) : StationNotes(err), out_(out) {}
  void Ports(const std::vector<std::string>& ports) override;
  void Waiting(const std::string& port) override;
  void Programming(const std::string& port, engine::Phase phase, int percent) override;
  void PartEnded(const engine::PartResult& part, const engine::StationCounts& counts) override;
  void Finished(const engine::StationCounts& counts) override { counts_ = counts; }
  // The line on standard error, and the `halted` event.
  void Halted(const engine::StationFault& fault) override;
  // The last event: the counts at the end and the exit status.
  void Summary(int status);

 private:
  void Write(const std::string& line);

  FILE* out_;
  engine::StationCounts counts_;
  std::string lastProgress_;  // one event per change of a port's phase or percent
};

// --loop and --all as the command line shows them: result lines and the summary on standard
// output (JSON Lines with --json), what the parts told on standard error.
int RunStation(const job::Options& options,
               const std::optional<sim::ProgrammerSettings>& simulated);

}  // namespace cli
