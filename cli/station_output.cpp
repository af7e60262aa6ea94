/*
 * Turns the station engine's events into what the command line prints. StationLines writes one
 * PASS, FAIL or STOP line per part, or for --all the part's own result lines prefixed with its
 * port, and the summary line at the end. StationJson writes each event as one JSON object per
 * line. Both send what a part told on standard error to err, each line prefixed with its port, and
 * both take notes and halts from StationNotes. StationJson keeps the latest counts from PartEnded
 * and Finished, so that Summary, called by RunStation after the engine returns, can report them
 * with the exit status.
 */
#include "cli/station_output.h"

#include <cstdint>
#include <string_view>

#include "engine/exit_status.h"
#include "cli/json_events.h"
#include "cli/text_output.h"
#include "base/json_writer.h"
#include "station/record_fields.h"
#include "station/record_format.h"

namespace cli {
namespace {

// Each line goes out as "port: line", and the stream is flushed once after all of them, so a
// reader sees the part's lines without waiting for the buffer to fill.
void Prefixed(FILE* stream, const std::string& port, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fprintf(stream, "%s: %s\n", port.c_str(), line.c_str());
  }
  std::fflush(stream);
}

// The part's end as the `result` word of the JSON part event; a value outside the four named ends
// falls through the switch and is reported as "fail".
const char* EndWord(engine::PartEnd end) {
  switch (end) {
    case engine::PartEnd::Passed:
      return "pass";
    case engine::PartEnd::Failed:
      return "fail";
    case engine::PartEnd::Unplugged:
      return "unplugged";
    case engine::PartEnd::Stopped:
      return "stopped";
  }
  return "fail";
}

// Every JSON event starts with the schema number and the event's name, so a reader can tell events
// apart before reading their other members.
base::JsonObject Event(const char* name) {
  base::JsonObject event;
  event.Number("schema", kJsonSchema).String("event", name);
  return event;
}

// Yield is written to one decimal and parts per hour as a whole number; with no shift, `shift` is
// written as null rather than left out, so every counters and summary event has the same members.
base::JsonObject& WithCounts(base::JsonObject& event, const engine::StationCounts& counts) {
  event.Number("passed", counts.passed)
      .Number("failed", counts.failed)
      .Number("stopped", counts.stopped)
      .Decimal("yield", counts.YieldPercent(), 1)
      .Decimal("parts_per_hour", counts.PartsPerHour(), 0);
  const std::optional<station::Shift>& shift = counts.shift;
  if (!shift) return event.Null("shift");
  base::JsonObject figures;
  figures.String("started", shift->started)
      .Number("passed", shift->passed)
      .Number("failed", shift->failed)
      .Number("stopped", shift->stopped);
  return event.Object("shift", figures);
}

}  // namespace

// One part reads "1 part", any other count "parts"; for example, 3 passed, 1 failed and 0 stopped
// gives "Summary: 4 parts, 3 passed, 1 failed, yield ..." with no stopped clause.
std::string SummaryLine(const engine::StationCounts& counts) {
  const unsigned parts = counts.Parts();
  // Stopped parts are told only when there were some.
  const std::string stopped =
      counts.stopped == 0 ? std::string() : ", " + std::to_string(counts.stopped) + " stopped";
  // snprintf cuts a line longer than the buffer rather than writing past it.
  char line[200];
  std::snprintf(line, sizeof line,
                "Summary: %u part%s, %u passed, %u failed%s, yield %.1f%%, %.0f parts per hour",
                parts, parts == 1 ? "" : "s", counts.passed, counts.failed, stopped.c_str(),
                counts.YieldPercent(), counts.PartsPerHour());
  // With a shift, its passed and failed figures follow the run's totals; the shift's stopped
  // figure is not shown in the text line.
  if (!counts.shift) return line;
  return line + (", shift: " + std::to_string(counts.shift->passed) + " passed, " +
                 std::to_string(counts.shift->failed) + " failed");
}

// The part's notes always go to err with the port prefix. With --all its result lines go to out,
// prefixed too, and no PASS or FAIL line is written; with --loop one line per part sums it up.
void StationLines::PartEnded(const engine::PartResult& part, const engine::StationCounts&) {
  const std::vector<std::string> notes = PrintedLines(part.report, true);
  if (all_) {
    Prefixed(out_, part.port, PrintedLines(part.report, false));
    Prefixed(err_, part.port, notes);
    return;
  }
  Prefixed(err_, part.port, notes);
  const std::string& serial = part.report.serial;
  // The serial is shown only when the part has one, so an empty serial leaves no gap in the line.
  const std::string serialText = serial.empty() ? "" : " serial " + serial;
  // Only the completed status prints PASS; a stopped part prints STOP and every other status FAIL.
  if (part.Status() == engine::kExitCompleted) {
    std::fprintf(out_, "PASS %s%s %.2f s\n", part.port.c_str(), serialText.c_str(), part.seconds);
  } else {
    // The outcome's code and the operator's words, then the system's message.
    std::fprintf(out_, "%s %s%s %s \"%s\" \"%s\" %.2f s\n",
                 part.end == engine::PartEnd::Stopped ? "STOP" : "FAIL", part.port.c_str(),
                 serialText.c_str(), engine::OutcomeCode(part.report.outcome),
                 part.report.outcomeText.c_str(), part.reason.c_str(), part.seconds);
  }
  std::fflush(out_);
}

void StationLines::Finished(const engine::StationCounts& counts) {
  std::fprintf(out_, "%s\n", SummaryLine(counts).c_str());
  std::fflush(out_);
}

void StationJson::Write(const std::string& line) {
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

// For example, ports a and b insert ,"ports":["a","b"] into the station event; an empty port list
// gives an empty array.
void StationJson::Ports(const std::vector<std::string>& ports) {
  std::string list;
  for (const std::string& port : ports) {
    list += (list.empty() ? "" : ",") + base::JsonQuoted(port);
  }
  // The array is built here: the writer's objects hold no arrays.
  std::string text = Event("station").Text();
  // Inserting before the last character puts the array inside the object, just before its closing
  // brace.
  text.insert(text.size() - 1, ",\"ports\":[" + list + "]");
  Write(text);
}

void StationJson::Waiting(const std::string& port) {
  Write(Event("waiting").String("port", port).Text());
}

void StationJson::Programming(const std::string& port, engine::Phase phase, int percent) {
  const std::string line = Event("programming")
                               .String("port", port)
                               .String("phase", engine::PhaseWord(phase))
                               .Number("done", percent)
                               .Number("total", 100)
                               .Text();
  // The whole line is compared with the one written last, so an event goes out only when the port,
  // phase or percent changes; one string is kept for all ports.
  if (line == lastProgress_) return;
  lastProgress_ = line;
  Write(line);
}

void StationJson::PartEnded(const engine::PartResult& part, const engine::StationCounts& counts) {
  // The part's result lines and then its notes both go to err, so that out carries JSON alone.
  Prefixed(err_, part.port, PrintedLines(part.report, false));
  Prefixed(err_, part.port, PrintedLines(part.report, true));
  const std::string& serial = part.report.serial;
  // Every member of the part's record, as the records' JSON form writes it, but `result`: the
  // station's word, which its counts follow.
  const station::PartRecord record = part.report.record.value_or(station::PartRecord{});
  base::JsonObject event = Event("part");
  event.String("started", record.time)
      .Number("status", part.Status())
      .StringOrNull("serial", serial.empty() ? std::nullopt : std::optional(serial));
  std::string members;
  for (const station::RecordField& field : station::RecordFields()) {
    // Fields without a name have no member in the JSON form and are skipped.
    if (field.name == nullptr) continue;
    members += ',';
    const std::string_view name(field.name);
    if (name == "fields") {
      // Every field's value as objects, as the end event has them, not the record's text.
      const std::string object =
          base::JsonObject().Objects("fields", FieldObjects(part.report.fields)).Text();
      // Strips the one-member object's braces, so that only "fields":[...] is spliced in among the
      // other members.
      members += object.substr(1, object.size() - 2);
      continue;
    }
    // For example, an unplugged part reads "result":"unplugged".
    members += name == "result" ? "\"result\":" + base::JsonQuoted(EndWord(part.end))
                                : station::JsonMember(field, record);
  }
  std::string text = event.Text();
  // The members, each starting with a comma, go in just before the closing brace, after started,
  // status and serial.
  text.insert(text.size() - 1, members);
  Write(text);
  base::JsonObject tally = Event("counters");
  // A counters event with the running totals follows each part, and those totals are kept for the
  // summary.
  Write(WithCounts(tally, counts).Text());
  counts_ = counts;
}

void StationJson::Summary(int status) {
  base::JsonObject summary = Event("summary");
  // Uses the counts last kept by PartEnded or Finished; if the run ended with neither, they are
  // default counts.
  WithCounts(summary, counts_).String("result", ResultWord(status)).Number("status", status);
  Write(summary.Text());
}


void StationNotes::Note(const std::string& line) {
  std::fprintf(err_, "dorvane-cli: %s\n", line.c_str());
  std::fflush(err_);
}

void StationNotes::Halted(const engine::StationFault& fault) {
  Note("the station halted: " + fault.reason);
}

void StationJson::Halted(const engine::StationFault& fault) {
  StationNotes::Halted(fault);
  // A halt is told twice: as the plain note on err, and as a halted event on out that carries the
  // fault's status.
  Write(Event("halted").Number("status", fault.status).String("reason", fault.reason).Text());
}

int RunStation(const job::Options& options,
               const std::optional<sim::ProgrammerSettings>& simulated) {
  // Without --json, the summary is printed by Finished; with --json, the summary event is written
  // here after the engine returns, so it is the last line and carries the status the run returns.
  if (!options.json) {
    StationLines lines(options.all, stdout, stderr);
    return engine::RunStation(options, simulated, lines);
  }
  StationJson events(stdout, stderr);
  const int status = engine::RunStation(options, simulated, events);
  events.Summary(status);
  return status;
}

}  // namespace cli
