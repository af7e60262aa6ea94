#include "cli/json_events.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/exit_status.h"
#include "station/crc32.h"
#include "base/json_writer.h"

namespace cli {
namespace {

constexpr int kPercentTotal = 100;
constexpr std::string_view kNotePrefix = "dorvane-cli: ";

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
  std::snprintf(text, sizeof text, "0x%08X", *crc);
  return text;
}

std::optional<std::string> IdText(std::optional<std::uint16_t> id) {
  if (!id) return std::nullopt;
  char text[8];
  std::snprintf(text, sizeof text, "%04X", *id);
  return text;
}

std::optional<std::int64_t> Number(std::optional<int> value) {
  if (!value) return std::nullopt;
  return *value;
}

const char* ResultWord(int status) {
  switch (status) {
    case kExitCompleted:
      return "pass";
    case kExitFailed:
      return "fail";
    case kExitStopped:
      return "stopped";
    default:
      return "error";
  }
}

// The lines of the list of differing addresses ("0x0102: file 0x11, device 0xFF",
// "... and N more"): details of a result, not the result.
bool IsMismatchDetail(const std::string& line) {
  return (line.rfind("0x", 0) == 0 && line.find(": ") == 6) || line.rfind("... and ", 0) == 0;
}

// The part's value as put into the image before the pass ("Serial 1000 from the pool 'p' at
// 0x010-0x017"): printed before the result, never the result.
bool IsPreparation(const std::string& line) { return line.rfind("Serial ", 0) == 0; }

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

JsonEvents::JsonEvents(FILE* stream) : stream_(stream) {}

void JsonEvents::Prepare(Operation operation, std::optional<std::string> programmer,
                         std::optional<std::string> port, std::optional<std::string> imageFile) {
  prepared_ = true;
  operation_ = operation;
  programmer_ = std::move(programmer);
  port_ = std::move(port);
  if (imageFile) imageFile_ = AbsolutePath(*imageFile);
}

void JsonEvents::Image(std::uint32_t crc, AddressRange range) {
  range_ = range;
  imageCrc_ = crc;
}

void JsonEvents::PassStarting(AddressRange range) {
  if (started_) return;
  range_ = range;
  WriteStart();
}

void JsonEvents::WriteStart() {
  started_ = true;
  base::JsonObject range;
  if (range_) range.Number("first", range_->first).Number("last", range_->last);
  base::JsonObject event = Event("start");
  event.String("operation", OperationWordOf(operation_))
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

void JsonEvents::Progress(const std::string& pass, const std::string& caption) {
  if (!Active()) return;
  const int percent = std::atoi(caption.c_str());
  if (pass == lastPass_ && percent == lastPercent_) return;
  lastPass_ = pass;
  lastPercent_ = percent;
  Write(Event("progress")
            .String("pass", pass)
            .Number("done", percent)
            .Number("total", kPercentTotal)
            .Text());
}

void JsonEvents::Mismatches(const std::uint8_t* expected, const std::uint8_t* device,
                            AddressRange range, const std::uint8_t* named) {
  if (!Active()) return;
  for (int address = range.first; address <= range.last; ++address) {
    if ((named != nullptr && named[address] == 0) || expected[address] == device[address]) {
      continue;
    }
    Write(Event("mismatch")
              .Number("address", address)
              .Number("expected", expected[address])
              .Number("actual", device[address])
              .Text());
  }
}

void JsonEvents::End(int status, const std::string& reason) {
  if (prepared_ && !started_) WriteStart();
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began_);
  Write(Event("end")
            .String("result", ResultWord(status))
            .Number("status", status)
            .String("reason", reason)
            .StringOrNull("part_crc", CrcText(partCrc_))
            .StringOrNull("serial", serial_)
            .Number("duration_ms", duration.count())
            .Text());
}

void JsonEvents::Device(const DeviceInfo& device) {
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

std::string EndReason(int status, const std::vector<std::string>& result,
                      const std::vector<std::string>& notes) {
  auto resultLine = [&]() -> std::optional<std::string> {
    for (const std::string& line : result) {
      if (!line.empty() && !IsMismatchDetail(line) && !IsPreparation(line)) return line;
    }
    return std::nullopt;
  };
  auto failureLine = [&]() -> std::optional<std::string> {
    for (auto line = notes.rbegin(); line != notes.rend(); ++line) {
      if (line->rfind(kNotePrefix, 0) == 0) return line->substr(kNotePrefix.size());
    }
    return std::nullopt;
  };
  const bool partResult = status == kExitCompleted || status == kExitFailed;
  std::optional<std::string> reason = partResult ? resultLine() : failureLine();
  if (!reason) reason = partResult ? failureLine() : resultLine();
  return reason.value_or("");
}

}  // namespace cli
