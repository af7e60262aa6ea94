// The simulated programmer: a USB HID device with a 2 KiB serial EEPROM behind it (24C16-style
// addressing), answering command reports as the real one does, with settings for its timing and
// its faults. Tests, benchmarks and the command line plug it in through SimulatedBus.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::size_t kEepromSize = 2048;
// The input and output report length of a full-speed programmer's 64-byte reports, counted with
// the report-ID byte as Windows counts it.
inline constexpr std::uint16_t kReportLength = 65;
using EepromImage = std::array<std::uint8_t, kEepromSize>;

struct ProgrammerSettings {
  std::uint16_t vendorId = 0x1209;  // the test IDs of the open pid.codes range
  std::uint16_t productId = 0x0001;
  std::uint16_t versionNumber = 0x0100;
  std::uint8_t fill = 0xFF;            // contents of an erased part
  std::optional<EepromImage> seed;     // initial contents instead of `fill`
  unsigned maxBytesPerReply = 16;      // 1..31: data bytes per read reply; bit 7 on the last
  unsigned reportDelayMs = 0;          // per report in each direction (a USB frame)
  unsigned writeDelayMs = 0;           // per write request (the EEPROM's write cycle)
  bool silent = false;                 // never answers, stores nothing (still records commands)
  bool writeProtected = false;         // acknowledges writes, keeps its contents
  std::optional<unsigned> unplugAfterReports;  // the link fails after this many reports in all
                                               // (0: unplugged from the start)
  bool failWriteOpen = false;          // opening for writing fails
  bool failReadOpen = false;           // opening for reading fails
  std::uint16_t inputReportLength = kReportLength;   // with the report-ID byte
  std::uint16_t outputReportLength = kReportLength;  // with the report-ID byte
};

// One command report as the programmer received it.
struct ReceivedCommand {
  std::vector<std::uint8_t> report;  // report-ID byte first, as written
};

// How it behaves where the host could do something unexpected:
// - An output report must be exactly outputReportLength bytes with report ID 0, as the HID driver
//   insists; anything else is refused (Write fails) and not recorded.
// - The command byte is an operation (0x46 read, 0x02 write) with the addressing form in bits 4
//   and 5; 0x56 and 0x12 use the 24C16-style form. An unknown operation, or a count of 0 or
//   above 16, gets one reply with status 0x80 and no data. Addresses wrap inside the 2 KiB.
// - Replies go to the read channels open when the command arrives; a channel opened later never
//   sees them. A reader's buffer shorter than a report gets the report's first bytes.
// - unplugAfterReports counts commands received and reports sent, in the order the device works
//   through them; reports already delivered can still be read, then every read ends Gone.
class Programmer {
 public:
  explicit Programmer(ProgrammerSettings settings = {});
  ~Programmer();
  Programmer(const Programmer&) = delete;
  Programmer& operator=(const Programmer&) = delete;

  const ProgrammerSettings& Settings() const;
  EepromImage Eeprom() const;
  void SetEeprom(const EepromImage& contents);
  std::vector<ReceivedCommand> Commands() const;  // every command report so far, in order
  bool Unplugged() const;
  // Reads now blocked waiting for a report: lets a test act while a read is pending.
  unsigned WaitingReads() const;

  // The link fails now, as when the device is pulled out.
  void Unplug();
  // Called when the host has closed its last channel to the programmer after sending it a
  // command: the part's pass has ended. Called on the thread that closed it; empty: nothing.
  void OnReleased(std::function<void()> released);

  // Queues an input report for the open read channels, as if the device sent it unasked (after
  // the report delay; it counts towards unplugAfterReports).
  void InjectReport(std::vector<std::uint8_t> report);

  struct State;  // shared with the bus's connections

 private:
  std::shared_ptr<State> state_;
  friend class SimulatedBus;
};

}  // namespace sim
