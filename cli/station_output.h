// The command line's station output: --loop's result lines and summary, --all's lines prefixed
// with the port, or with --json the same events as JSON Lines.
#pragma once

#include <cstdio>
#include <string>

#include "cli/options.h"
#include "cli/station_loop.h"

namespace cli {

// "Summary: 20 parts, 16 passed, 4 failed, yield 80.0%, 5400 parts per hour".
std::string SummaryLine(const StationCounts& counts);

// `out` for results, `err` for what the parts printed on standard error.
class StationLines final : public StationEvents {
 public:
  StationLines(bool all, FILE* out, FILE* err) : all_(all), out_(out), err_(err) {}
  void PartEnded(const PartResult& part, const StationCounts& counts) override;
  void Finished(const StationCounts& counts) override;

 private:
  bool all_;
  FILE* out_;
  FILE* err_;
};

// Every event as one JSON object on `out`; what the parts printed goes to `err`, prefixed.
class StationJson final : public StationEvents {
 public:
  StationJson(FILE* out, FILE* err) : out_(out), err_(err) {}
  void Ports(const std::vector<std::string>& ports) override;
  void Waiting(const std::string& port) override;
  void Programming(const std::string& port, const std::string& phase, int percent) override;
  void PartEnded(const PartResult& part, const StationCounts& counts) override;
  void Finished(const StationCounts& counts) override { counts_ = counts; }
  // The last event: the counts at the end and the exit status.
  void Summary(int status);

 private:
  void Write(const std::string& line);

  FILE* out_;
  FILE* err_;
  StationCounts counts_;
  std::string lastProgress_;  // one event per change of a port's phase or percent
};

}  // namespace cli
