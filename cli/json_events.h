// --json: the run told as JSON Lines on standard output, one object per event, each with the
// schema's version (docs/json.md): start, progress, mismatch, end, and list's device. Without
// --json the sink is inactive and writes nothing, so the operations tell it unconditionally.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/device_list.h"
#include "cli/options.h"
#include "files/address_range.h"

namespace cli {

inline constexpr int kJsonSchema = 1;

class JsonEvents {
 public:
  JsonEvents() = default;  // inactive
  explicit JsonEvents(FILE* stream);

  bool Active() const { return stream_ != nullptr; }

  // What the start event tells that is known before anything is read: the programmer's path
  // and port, and the image file (nothing for operations without one).
  void Prepare(Operation operation, std::optional<std::string> programmer,
               std::optional<std::string> port, std::optional<std::string> imageFile);
  // The image file as loaded: the start event carries its CRC-32 (of the bytes it names) over
  // `range`, as the text's CRC line tells it.
  void Image(std::uint32_t crc, AddressRange range);
  // A pass over `range` is about to start: the start event, before the first pass only.
  void PassStarting(AddressRange range);
  // The progress display's caption for the pass `pass` changed ("37%").
  void Progress(const std::string& pass, const std::string& caption);
  // One event per address of `range` where the two differ (`named` as for MismatchReport).
  void Mismatches(const std::uint8_t* expected, const std::uint8_t* device, AddressRange range,
                  const std::uint8_t* named);
  // The CRC-32 of what the run read of the part over its whole range, for the end event.
  void PartRead(std::optional<std::uint32_t> crc) { partCrc_ = crc; }
  // The value put in --serial's field (as printed and recorded), for the end event.
  void SerialValue(const std::string& value) { serial_ = value; }
  // The end event; the start event first when it has not been written (a run that ended
  // before its first pass). A run never prepared (bad usage) has the end event alone.
  void End(int status, const std::string& reason);

  // list: one event per interface.
  void Device(const DeviceInfo& device);

 private:
  void Write(const std::string& line);
  void WriteStart();

  FILE* stream_ = nullptr;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
  bool prepared_ = false;
  bool started_ = false;
  Operation operation_ = Operation::Read;
  std::optional<std::string> programmer_;
  std::optional<std::string> port_;
  std::optional<std::string> imageFile_;
  std::optional<AddressRange> range_;
  std::optional<std::uint32_t> imageCrc_;
  std::optional<std::uint32_t> partCrc_;
  std::optional<std::string> serial_;
  std::string lastPass_;
  int lastPercent_ = -1;
};

// The end event's reason, in the words the run printed: for a pass or a failed part, its
// result line (the first line of the result, not counting the list of differing addresses);
// for any other end, the line on standard error that told the failure or the stop.
// `result`: the lines meant for standard output; `notes`: those meant for standard error.
std::string EndReason(int status, const std::vector<std::string>& result,
                      const std::vector<std::string>& notes);

}  // namespace cli
