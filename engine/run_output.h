// Where the engine tells what a run shows: each line goes to the front end's events and into
// the run's report, with its kind, so nothing told has to be read back.
#pragma once

#include <string>

#include "engine/operation_report.h"
#include "engine/run_events.h"

namespace engine {

class RunOutput {
 public:
  RunOutput(RunEvents& events, OperationReport& report) : events_(events), report_(report) {}

  void Tell(LineKind kind, const std::string& line) {
    report_.lines.push_back({kind, line});
    events_.Line(kind, line);
  }
  void Result(const std::string& line) { Tell(LineKind::Result, line); }
  void Note(const std::string& line) { Tell(LineKind::Note, line); }
  void Failure(const std::string& line) { Tell(LineKind::Failure, line); }
  void UsageFailure(const std::string& line) { Tell(LineKind::UsageFailure, line); }

  RunEvents& Events() { return events_; }
  OperationReport& Report() { return report_; }

 private:
  RunEvents& events_;
  OperationReport& report_;
};

}  // namespace engine
