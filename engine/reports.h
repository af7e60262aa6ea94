// What verify, program, erase and blank-check print about the bytes they compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_output.h"
#include "job/options.h"

namespace engine {

// One line per address of the range where the two differ ("0x0102: file 0x11, device 0xFF",
// `expectedName` in place of "file"), the first 16 of them, then "... and N more" when there are
// more, then "N of M bytes differ". Nothing when they are equal. `named` (2048 flags by address),
// when given, limits the comparison and the count to the addresses it marks.
std::vector<std::string> MismatchReport(const std::uint8_t* expected, const std::uint8_t* device,
                                        AddressRange range, const char* expectedName,
                                        const std::uint8_t* named = nullptr);

// Tells the differences: an event per differing address, the first and the count in the
// report, and MismatchReport's lines (the addresses as details, the count as the result).
void TellMismatches(RunOutput& output, const std::uint8_t* expected, const std::uint8_t* device,
                    AddressRange range, const char* expectedName,
                    const std::uint8_t* named = nullptr);

// "Blank: M bytes (0xFFF-0xLLL) are all 0xFF", or the first byte that is not 0xFF with the
// count of such bytes. `blank` tells which.
std::string BlankCheckReport(const std::uint8_t* device, AddressRange range, bool& blank);

// "N bytes (0xFFF-0xLLL)", the way the summaries name a range; where `named` (2048 flags by
// address) leaves some of it out, "N bytes within 0xFFF-0xLLL", N counting the marked ones.
std::string RangeText(AddressRange range, const std::uint8_t* named = nullptr);

}  // namespace engine
