/*
 * Writes a run as JSON lines on one stream: a start event, progress and mismatch events, device
 * events, and an end event. Prepared, ImageLoaded and End's report bring facts in. The start line
 * is written at the first PassStarting, or by End when a prepared run never began a pass, so it
 * always comes before the end line. Every line goes through Write, which writes nothing while
 * Active() is false and flushes each line.
 */
#include "cli/json_events.h"

#include <filesystem>
#include <system_error>

#include "engine/exit_status.h"
#include "station/crc32.h"
#include "base/json_writer.h"

namespace cli {
namespace {

// Progress events report percent out of this fixed total.
constexpr int kPercentTotal = 100;

// An event's first members.
base::JsonObject Event(const char* name) {
  base::JsonObject event;
  event.Number("schema", kJsonSchema).String("event", name);
  return event;
}

// Identifiers are written as the text output writes them: "0x1A2B3C4D", "1209".
std::optional<std::string> CrcText(std::optional<std::uint32_t> crc) {
  if (!crc) return std::nullopt;
  char text[16];
  // For example, 0x1a2b3c4d prints as 0x1A2B3C4D; "0x", eight digits and the terminator fit in 16
  // bytes.
  std::snprintf(text, sizeof text, "0x%08X", *crc);
  return text;
}

std::optional<std::string> IdText(std::optional<std::uint16_t> id) {
  if (!id) return std::nullopt;
  char text[8];
  // Any 16-bit value fits in four hex digits, so four digits plus the terminator fit in 8 bytes.
  std::snprintf(text, sizeof text, "%04X", *id);
  return text;
}

std::optional<std::int64_t> Number(std::optional<int> value) {
  if (!value) return std::nullopt;
  return *value;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // When the path cannot be made absolute, it is kept as given rather than dropped.
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

const char* ResultWord(int status) {
  // RunResult::Error and any value not matched above both read "error".
  switch (engine::ResultOf(status)) {
    case engine::RunResult::Pass:
      return "pass";
    case engine::RunResult::Fail:
      return "fail";
    case engine::RunResult::Stopped:
      return "stopped";
    case engine::RunResult::Error:
      break;
  }
  return "error";
}

JsonEvents::JsonEvents(FILE* stream) : stream_(stream) {}

void JsonEvents::Prepared(const engine::RunStart& start) {
  if (!Active()) return;
  prepared_ = true;
  operation_ = start.operation;
  programmer_ = start.programmer;
  port_ = start.port;
  // The image path is stored absolute and normalised, so a relative name is resolved against the
  // current directory.
  if (start.imageFile) imageFile_ = AbsolutePath(*start.imageFile);
}

void JsonEvents::ImageLoaded(std::uint32_t crc, AddressRange range) {
  // The values are stored even when inactive. They appear only in the start event, so they show
  // only if set before the first PassStarting.
  range_ = range;
  imageCrc_ = crc;
}

void JsonEvents::PassStarting(AddressRange range) {
  // Only the first pass writes the start line; later passes return without changing range_.
  if (!Active() || started_) return;
  range_ = range;
  WriteStart();
}

void JsonEvents::WriteStart() {
  started_ = true;
  base::JsonObject range;
  if (range_) range.Number("first", range_->first).Number("last", range_->last);
  base::JsonObject event = Event("start");
  event.String("operation", job::OperationWordOf(operation_))
      .StringOrNull("path", programmer_)
      .StringOrNull("port", port_);
  if (range_) {
    event.Object("range", range);
  } else {
    event.Null("range");
  }
  event.StringOrNull("image", imageFile_).StringOrNull("image_crc", CrcText(imageCrc_));
  Write(event.Text());
}

void JsonEvents::Progress(engine::Pass pass, int percent) {
  if (!Active()) return;
  // Repeats of the same pass and percent are dropped, so a caller may report on every step and
  // only changes reach the stream.
  if (pass == lastPass_ && percent == lastPercent_) return;
  lastPass_ = pass;
  lastPercent_ = percent;
  Write(Event("progress")
            .String("pass", engine::PassCaption(pass))
            .Number("done", percent)
            .Number("total", kPercentTotal)
            .Text());
}

void JsonEvents::Mismatch(int address, std::uint8_t expected, std::uint8_t actual) {
  if (!Active()) return;
  Write(Event("mismatch")
            .Number("address", address)
            .Number("expected", expected)
            .Number("actual", actual)
            .Text());
}

std::vector<base::JsonObject> FieldObjects(const std::vector<engine::SerialFieldValue>& fields) {
  std::vector<base::JsonObject> objects;
  for (const engine::SerialFieldValue& field : fields) {
    base::JsonObject object;
    object.Number("address", field.field.address)
        .Number("length", field.field.length)
        .String("format", station::SerialFormatName(field.field.format))
        .StringOrNull("pool", field.pool.empty() ? std::nullopt : std::optional(field.pool))
        .String("value", field.value);
    objects.push_back(std::move(object));
  }
  return objects;
}

void JsonEvents::End(const engine::OperationReport& report) {
  partCrc_ = report.partCrc;
  // An empty serial or field list in the report keeps earlier values, while partCrc_ is always
  // replaced, even by an empty one.
  if (!report.serial.empty()) serial_ = report.serial;
  if (!report.fields.empty()) fields_ = report.fields;
  End(report.status, report.Reason());
}

void JsonEvents::End(int status, const std::string& reason) {
  // A prepared run that ended before any pass still gets its start line ahead of the end line; an
  // unprepared run writes the end line alone.
  if (prepared_ && !started_) WriteStart();
  // duration_ms counts whole milliseconds from began_, with duration_cast truncating any fraction.
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began_);
  Write(Event("end")
            .String("result", ResultWord(status))
            .Number("status", status)
            .String("reason", reason)
            .StringOrNull("part_crc", CrcText(partCrc_))
            .StringOrNull("serial", serial_)
            .Objects("fields", FieldObjects(fields_))
            .Number("duration_ms", duration.count())
            .Text());
}

void JsonEvents::Device(const engine::DeviceInfo& device) {
  Write(Event("device")
            .String("path", device.path)
            .StringOrNull("port", device.port.empty() ? std::nullopt
                                                      : std::optional<std::string>(device.port))
            .StringOrNull("vid", IdText(device.vendorId))
            .StringOrNull("pid", IdText(device.productId))
            .NumberOrNull("input_report_length", Number(device.inputReportLength))
            .NumberOrNull("output_report_length", Number(device.outputReportLength))
            .Bool("accessible", device.accessible)
            .Text());
}

void JsonEvents::Write(const std::string& line) {
  if (!Active()) return;
  // A reader that has gone is noticed where the run polls standard output, as for the text.
  std::fprintf(stream_, "%s\n", line.c_str());
  std::fflush(stream_);
}

}  // namespace cli
