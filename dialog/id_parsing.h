// Vendor and product IDs as typed into the dialog.
#pragma once

#include <cstdint>

// Reads text as an unsigned hexadecimal number the way the C library's strtoul does for 32-bit
// values: leading white space, an optional sign and an optional 0x or 0X; stops at the first
// character that is not a hexadecimal digit; no number gives 0; a number too large for 32 bits
// gives 0xFFFFFFFF; a minus sign negates modulo 2^32.
std::uint32_t ParseHex32(const char* text);

// The low 16 bits of ParseHex32: the USB ID the text selects.
inline std::uint16_t ParseUsbId(const char* text) {
  return static_cast<std::uint16_t>(ParseHex32(text) & 0xFFFF);
}
