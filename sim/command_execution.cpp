/*
 * Turns one command report into its EEPROM effect and the input reports that answer it.
 * CommandAddress decodes the address, ExecuteCommand reads or writes the image there, and
 * ReplyCapacity and MakeReply fit each reply to the programmer's report settings. Every address
 * goes through Wrapped, so a request that runs past the end carries on at address 0.
 */
#include "sim/command_execution.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::size_t kReplyHeader = 3;  // report ID, command echo, status
constexpr unsigned kMaxStatusCount = 0x1F;

std::uint8_t ByteAt(const std::uint8_t* report, std::size_t length, std::size_t offset) {
  return offset < length ? report[offset] : 0;
}

std::size_t Wrapped(std::size_t address) { return address % kEepromSize; }

std::vector<std::uint8_t> MakeReply(const ProgrammerSettings& settings, std::uint8_t command,
                                    std::uint8_t status, const std::uint8_t* data,
                                    std::size_t count) {
  // Byte 0, the report ID, stays 0. The reply is longer than the input report only when the data
  // needs more room. A set replyLength then cuts or zero-pads the whole reply, header included.
  std::vector<std::uint8_t> reply(
      std::max<std::size_t>(settings.inputReportLength, kReplyHeader + count), 0);
  reply[1] = command;
  reply[2] = status;
  std::copy(data, data + count, reply.begin() + kReplyHeader);
  if (settings.replyLength) reply.resize(*settings.replyLength);
  return reply;
}

}  // namespace

unsigned ReplyCapacity(const ProgrammerSettings& settings) {
  // Example: a setting of 16 with 9-byte input reports gives min(16, 31) = 16, then min(16, 9 - 3)
  // = 6. Input reports of 3 bytes or fewer leave the setting uncapped.
  unsigned capacity = std::min(settings.maxBytesPerReply, kMaxStatusCount);
  if (settings.inputReportLength > kReplyHeader) {
    capacity = std::min<unsigned>(capacity, settings.inputReportLength - kReplyHeader);
  }
  return std::max(capacity, 1u);
}

std::uint16_t CommandAddress(const std::uint8_t* report, std::size_t length) {
  const std::uint8_t command = ByteAt(report, length, 1);
  const std::uint8_t deviceAddress = ByteAt(report, length, 2);
  const std::uint8_t low = ByteAt(report, length, 3);
  const std::uint8_t high = ByteAt(report, length, 4);
  unsigned address;
  if ((command & kAddressFormMask) == kBlockAddressForm) {
    // Example: device address 0xA6 gives (0xA6 >> 1) & 7 = 3, so a low byte of 0x20 names address
    // 0x320.
    address = (((deviceAddress >> 1) & 7u) << 8) | low;
  } else {
    address = low | (high << 8);
  }
  return static_cast<std::uint16_t>(Wrapped(address));
}

CommandOutcome ExecuteCommand(const std::uint8_t* report, std::size_t length, EepromImage& eeprom,
                              const ProgrammerSettings& settings) {
  const std::uint8_t command = ByteAt(report, length, 1);
  const std::uint8_t operation = command & ~kAddressFormMask;
  const unsigned count = ByteAt(report, length, 5);
  const std::size_t address = CommandAddress(report, length);
  CommandOutcome outcome;

  const bool validCount = count >= 1 && count <= kMaxBytesPerRequest;
  if (validCount && operation == kReadOperation) {
    const unsigned capacity = ReplyCapacity(settings);
    // A 16-byte read with capacity 6 sends three replies with statuses 0x06, 0x06 and 0x84, so
    // only the last carries kLastReply. data never overflows because carried is at most count,
    // which is at most 16.
    for (unsigned done = 0; done < count;) {
      const unsigned carried = std::min(capacity, count - done);
      std::uint8_t data[kMaxBytesPerRequest];
      for (unsigned i = 0; i < carried; ++i) data[i] = eeprom[Wrapped(address + done + i)];
      done += carried;
      const auto status = static_cast<std::uint8_t>((done == count ? kLastReply : 0) | carried);
      outcome.replies.push_back(MakeReply(settings, command, status, data, carried));
    }
    return outcome;
  }
  if (validCount && operation == kWriteOperation) {
    if (!settings.writeProtected) {
      for (unsigned i = 0; i < count; ++i) {
        eeprom[Wrapped(address + i)] = ByteAt(report, length, 6 + i);
      }
    }
    outcome.waitsForWriteCycle = true;
  }
  outcome.replies.push_back(MakeReply(settings, command, kLastReply, nullptr, 0));
  return outcome;
}

}  // namespace sim
