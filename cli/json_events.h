// --json: the run told as JSON Lines on standard output, one object per event, each with the
// schema's version (docs/json.md): start, progress, mismatch, end, and list's device. Without
// --json the sink is inactive and writes nothing, so it may be told unconditionally.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

#include "engine/device_list.h"
#include "engine/operation_report.h"
#include "engine/run_events.h"
#include "files/address_range.h"

namespace cli {

inline constexpr int kJsonSchema = 2;

// The `result` word of an end or summary event for an exit status: pass, fail, stopped, error.
const char* ResultWord(int status);

// The `fields` array of an end or part event: each --serial field's value written.
std::vector<base::JsonObject> FieldObjects(const std::vector<engine::SerialFieldValue>& fields);

class JsonEvents final : public engine::RunEvents {
 public:
  JsonEvents() = default;  // inactive
  explicit JsonEvents(FILE* stream);

  bool Active() const { return stream_ != nullptr; }

  bool WantsPasses() const override { return Active(); }
  // What the start event tells that is known before anything is read.
  void Prepared(const engine::RunStart& start) override;
  // The start event carries the image's CRC-32 (of the bytes it names) over its range.
  void ImageLoaded(std::uint32_t crc, AddressRange range) override;
  // The start event, before the first pass only.
  void PassStarting(AddressRange range) override;
  void Progress(engine::Pass pass, int percent) override;
  void Mismatch(int address, std::uint8_t expected, std::uint8_t actual) override;

  // The end event, with the run's reason, part CRC and serial number; the start event first
  // when it has not been written (a run that ended before its first pass). A run never
  // prepared (bad usage) has the end event alone.
  void End(const engine::OperationReport& report);
  void End(int status, const std::string& reason);

  // list: one event per interface.
  void Device(const engine::DeviceInfo& device);

 private:
  void Write(const std::string& line);
  void WriteStart();

  FILE* stream_ = nullptr;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
  bool prepared_ = false;
  bool started_ = false;
  job::Operation operation_ = job::Operation::Read;
  std::optional<std::string> programmer_;
  std::optional<std::string> port_;
  std::optional<std::string> imageFile_;
  std::optional<AddressRange> range_;
  std::optional<std::uint32_t> imageCrc_;
  std::optional<std::uint32_t> partCrc_;
  std::optional<std::string> serial_;
  std::vector<engine::SerialFieldValue> fields_;
  std::optional<engine::Pass> lastPass_;
  int lastPercent_ = -1;
};

}  // namespace cli
