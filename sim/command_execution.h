// What the programmer does with one command report, apart from timing and the link: the EEPROM
// access and the replies it makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/programmer.h"

namespace sim {

// The command byte is an operation with the addressing form in bits 4 and 5. With the form 0x10
// (the usual one) address bits 8 to 10 travel as bits 1 to 3 of the device address byte and the
// address high byte is ignored; with any other form the address is the two address bytes, low
// first. Either way it wraps inside the EEPROM.
inline constexpr std::uint8_t kAddressFormMask = 0x30;
inline constexpr std::uint8_t kBlockAddressForm = 0x10;
inline constexpr std::uint8_t kReadOperation = 0x46;   // 0x56 with the usual form
inline constexpr std::uint8_t kWriteOperation = 0x02;  // 0x12 with the usual form
inline constexpr unsigned kMaxBytesPerRequest = 16;
inline constexpr std::uint8_t kLastReply = 0x80;  // status bit: the request is answered

struct CommandOutcome {
  std::vector<std::vector<std::uint8_t>> replies;  // input reports, report-ID byte first
  bool waitsForWriteCycle = false;                 // the first reply comes after a write cycle
};

// The EEPROM address a command report names.
std::uint16_t CommandAddress(const std::uint8_t* report, std::size_t length);

// Carries out one command report on `eeprom`. A read answers its bytes in replies of at most
// ReplyCapacity() data bytes; a write stores its bytes (unless write-protected) and is
// acknowledged. Anything else (an unknown operation, a count of 0 or above 16) gets one empty
// reply with the last-reply bit, so a host waiting for the end of a request is never stuck.
CommandOutcome ExecuteCommand(const std::uint8_t* report, std::size_t length, EepromImage& eeprom,
                              const ProgrammerSettings& settings);

// Data bytes per read reply: the setting, kept to 1..31 and to what fits in an input report.
unsigned ReplyCapacity(const ProgrammerSettings& settings);

}  // namespace sim
