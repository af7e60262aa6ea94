// The two addressing forms of a request, chosen by bits 4 and 5 of the command byte.
#pragma once

#include "platform/win32_api.h"
#include "transfer/reports.h"

struct RequestAddress {
  BYTE deviceAddress;  // the device address byte sent
  WORD address;        // the word address sent
};

// The 0x10 form moves address bits 8 to 10 into bits 1 to 3 of the device address byte
// (computed in 8 bits) and sends the low byte alone; any other form sends the whole address.
inline RequestAddress AddressForm(BYTE command, BYTE deviceAddress, WORD address) {
  if ((command & ADDRESSING_FORM_MASK) == ADDRESSING_BLOCK_BITS) {
    const BYTE blockBits = static_cast<BYTE>((address >> 8) * 2);
    return {static_cast<BYTE>(deviceAddress | blockBits), static_cast<WORD>(address & 0xFF)};
  }
  return {deviceAddress, address};
}
