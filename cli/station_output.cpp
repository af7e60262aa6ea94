#include "cli/station_output.h"

#include <cstdint>

#include "cli/exit_status.h"
#include "cli/json_events.h"
#include "base/json_writer.h"

namespace cli {
namespace {

void Prefixed(FILE* stream, const std::string& port, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fprintf(stream, "%s: %s\n", port.c_str(), line.c_str());
  }
  std::fflush(stream);
}

const char* EndWord(PartEnd end) {
  switch (end) {
    case PartEnd::Passed:
      return "pass";
    case PartEnd::Failed:
      return "fail";
    case PartEnd::Unplugged:
      return "unplugged";
  }
  return "fail";
}

base::JsonObject Event(const char* name) {
  base::JsonObject event;
  event.Number("schema", kJsonSchema).String("event", name);
  return event;
}

base::JsonObject& WithCounts(base::JsonObject& event, const StationCounts& counts) {
  return event.Number("passed", counts.passed)
      .Number("failed", counts.failed)
      .Decimal("yield", counts.YieldPercent(), 1)
      .Decimal("parts_per_hour", counts.PartsPerHour(), 0);
}

}  // namespace

std::string SummaryLine(const StationCounts& counts) {
  const unsigned parts = counts.Parts();
  char line[160];
  std::snprintf(line, sizeof line,
                "Summary: %u part%s, %u passed, %u failed, yield %.1f%%, %.0f parts per hour",
                parts, parts == 1 ? "" : "s", counts.passed, counts.failed,
                counts.YieldPercent(), counts.PartsPerHour());
  return line;
}

void StationLines::PartEnded(const PartResult& part, const StationCounts&) {
  if (all_) {
    Prefixed(out_, part.port, part.outLines);
    Prefixed(err_, part.port, part.errLines);
    return;
  }
  Prefixed(err_, part.port, part.errLines);
  if (part.status == kExitCompleted) {
    std::fprintf(out_, "PASS %s%s %.2f s\n", part.port.c_str(),
                 part.serial.empty() ? "" : (" serial " + part.serial).c_str(), part.seconds);
  } else {
    std::fprintf(out_, "FAIL %s \"%s\" %.2f s\n", part.port.c_str(), part.reason.c_str(),
                 part.seconds);
  }
  std::fflush(out_);
}

void StationLines::Finished(const StationCounts& counts) {
  std::fprintf(out_, "%s\n", SummaryLine(counts).c_str());
  std::fflush(out_);
}

void StationJson::Write(const std::string& line) {
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void StationJson::Ports(const std::vector<std::string>& ports) {
  std::string list;
  for (const std::string& port : ports) {
    list += (list.empty() ? "" : ",") + base::JsonQuoted(port);
  }
  // The array is built here: the writer's objects hold no arrays.
  std::string text = Event("station").Text();
  text.insert(text.size() - 1, ",\"ports\":[" + list + "]");
  Write(text);
}

void StationJson::Waiting(const std::string& port) {
  Write(Event("waiting").String("port", port).Text());
}

void StationJson::Programming(const std::string& port, const std::string& phase, int percent) {
  const std::string line = Event("programming")
                               .String("port", port)
                               .String("phase", phase)
                               .Number("done", percent)
                               .Number("total", 100)
                               .Text();
  if (line == lastProgress_) return;
  lastProgress_ = line;
  Write(line);
}

void StationJson::PartEnded(const PartResult& part, const StationCounts& counts) {
  Prefixed(err_, part.port, part.outLines);
  Prefixed(err_, part.port, part.errLines);
  base::JsonObject event = Event("part");
  event.String("port", part.port)
      .String("result", EndWord(part.end))
      .Number("status", part.status)
      .StringOrNull("serial", part.serial.empty() ? std::nullopt : std::optional(part.serial))
      .Number("duration_ms", static_cast<std::int64_t>(part.seconds * 1000 + 0.5))
      .StringOrNull("reason", part.end == PartEnd::Passed ? std::nullopt
                                                          : std::optional(part.reason));
  Write(event.Text());
  base::JsonObject tally = Event("counters");
  Write(WithCounts(tally, counts).Text());
  counts_ = counts;
}

void StationJson::Summary(int status) {
  const char* result = status == kExitCompleted ? "pass"
                       : status == kExitFailed  ? "fail"
                       : status == kExitStopped ? "stopped"
                                                : "error";
  base::JsonObject summary = Event("summary");
  WithCounts(summary, counts_).String("result", result).Number("status", status);
  Write(summary.Text());
}

}  // namespace cli

namespace cli {

int RunStation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
               FILE* out, FILE* err) {
  if (!options.json) {
    StationLines lines(options.all, out, err);
    return RunStation(options, simulated, lines, err);
  }
  StationJson events(out, err);
  const int status = RunStation(options, simulated, events, err);
  events.Summary(status);
  return status;
}

}  // namespace cli
