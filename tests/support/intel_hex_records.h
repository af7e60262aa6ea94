// Intel HEX records for tests, their checksums worked out here, apart from the product's writer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// One record of `type` at `address` holding `data`, with its line end.
inline std::string IntelHexRecord(int address, int type, const std::vector<int>& data) {
  char text[16];
  int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<int>(data.size()), address, type);
  std::string record = text;
  for (const int byte : data) {
    std::snprintf(text, sizeof text, "%02X", byte);
    record += text;
    sum += byte;
  }
  std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return record + text;
}

inline const std::string kIntelHexEnd = ":00000001FF\n";

}  // namespace test_support
