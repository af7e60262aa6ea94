// A run as the command line shows it: the result on standard output, notes on standard error
// after "dorvane-cli: ", the progress on its display; with --json the events go as JSON Lines
// to standard output and every text to standard error, in the same words.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/json_events.h"
#include "cli/progress_display.h"
#include "engine/operation_report.h"
#include "engine/run_events.h"

namespace cli {

// A line as the command line prints it: a note after "dorvane-cli: ", and after a usage
// failure the line that tells where help is.
std::vector<std::string> PrintedLines(engine::LineKind kind, const std::string& text);
// A run's result lines, or its notes, as printed.
std::vector<std::string> PrintedLines(const engine::OperationReport& report, bool notes);

class TextOutput final : public engine::RunEvents {
 public:
  TextOutput(ProgressDisplay& progress, JsonEvents& json, FILE* out, FILE* err)
      : progress_(progress), json_(json), out_(json.Active() ? err : out), err_(err) {}

  bool WantsPasses() const override { return json_.WantsPasses(); }
  void Line(engine::LineKind kind, const std::string& text) override;
  void Progress(engine::Pass pass, int percent) override;
  void PassEnded() override { progress_.EndLine(); }
  void Prepared(const engine::RunStart& start) override { json_.Prepared(start); }
  void ImageLoaded(std::uint32_t crc, AddressRange range) override {
    json_.ImageLoaded(crc, range);
  }
  void PassStarting(AddressRange range) override { json_.PassStarting(range); }
  void Mismatch(int address, std::uint8_t expected, std::uint8_t actual) override {
    json_.Mismatch(address, expected, actual);
  }

  // A note of the command line's own, as the engine's are shown.
  void Note(const std::string& text) { Line(engine::LineKind::Failure, text); }

 private:
  ProgressDisplay& progress_;
  JsonEvents& json_;
  FILE* out_;
  FILE* err_;
};

}  // namespace cli
