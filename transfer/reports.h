// Command and reply reports exchanged with the programmer.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t CMD_READ = 0x56;
inline constexpr std::uint8_t CMD_WRITE = 0x12;
inline constexpr std::uint8_t EEPROM_DEV_ADDR = 0xA0;
inline constexpr std::uint8_t REPORT_TRAILER = 0x80;

// Command and reply buffers: the report-ID byte and up to 64 report bytes, the largest report of
// a full-speed programmer (Windows counts its lengths as 65).
inline constexpr std::size_t REPORT_BUFFER_SIZE = 65;
inline constexpr std::size_t MAX_CHUNK_BYTES = 16;     // data bytes per request

// Command report offsets.
inline constexpr std::size_t CMD_OFFSET_REPORT_ID = 0;
inline constexpr std::size_t CMD_OFFSET_COMMAND = 1;
inline constexpr std::size_t CMD_OFFSET_DEVICE_ADDRESS = 2;
inline constexpr std::size_t CMD_OFFSET_ADDRESS_LOW = 3;
inline constexpr std::size_t CMD_OFFSET_ADDRESS_HIGH = 4;
inline constexpr std::size_t CMD_OFFSET_COUNT = 5;
inline constexpr std::size_t CMD_OFFSET_DATA = 6;
inline constexpr std::size_t CMD_OFFSET_TRAILER = 22;
inline constexpr std::size_t CMD_LOGGED_BYTES = 23;  // bytes 0 to 22 go to the log

// Reply report offsets and status bits.
inline constexpr std::size_t REPLY_OFFSET_STATUS = 2;
inline constexpr std::size_t REPLY_OFFSET_DATA = 3;
inline constexpr std::uint8_t REPLY_STATUS_LAST = 0x80;
inline constexpr std::uint8_t REPLY_STATUS_COUNT_MASK = 0x1F;

// Bits 4 and 5 of the command byte select the addressing form; 0x10 puts address bits 8 to 10
// into the device address byte (24C16-style block bits).
inline constexpr std::uint8_t ADDRESSING_FORM_MASK = 0x30;
inline constexpr std::uint8_t ADDRESSING_BLOCK_BITS = 0x10;
