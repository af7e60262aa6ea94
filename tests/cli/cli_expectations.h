// Helpers for what the command line's tests expect: EEPROM contents and their image-file text,
// and the output split into lines.
#pragma once

#include "support/image_text.h"
#include "support/lines.h"
#include "support/patterns.h"
#include "support/temp_folder.h"

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace cli_test {

using test_support::Eeprom;
using test_support::Filled;
using test_support::Overlay;
using test_support::Pattern;

using test_support::ImageText;
using test_support::SplitLines;

// The mismatch report the command line prints after a verification that found differences,
// written here on its own: every differing address up to 16, then how many more and in all.
inline std::vector<std::string> MismatchLines(const Eeprom& expected, const Eeprom& device,
                                              int first, int last,
                                              const char* expectedName = "file") {
  std::vector<std::string> lines;
  int differing = 0;
  for (int address = first; address <= last; ++address) {
    if (expected[address] == device[address] || ++differing > 16) continue;
    char line[64];
    std::snprintf(line, sizeof line, "0x%04X: %s 0x%02X, device 0x%02X", address, expectedName,
                  expected[address], device[address]);
    lines.push_back(line);
  }
  if (differing > 16) lines.push_back("... and " + std::to_string(differing - 16) + " more");
  if (differing > 0) {
    const int size = last - first + 1;
    lines.push_back(std::to_string(differing) + " of " + std::to_string(size) +
                    (size == 1 ? " byte" : " bytes") + (differing == 1 ? " differs" : " differ"));
  }
  return lines;
}

// Command reports in the log: 23 bytes each ("00, 12, " a write, "00, 56, " a read), where the
// replies' lines are longer.
inline int CountCommandLines(const std::string& log, const char* start) {
  constexpr std::size_t kCommandLine = 23 * 4;
  int count = 0;
  for (const std::string& line : SplitLines(log)) {
    count += line.size() == kCommandLine && line.rfind(start, 0) == 0 ? 1 : 0;
  }
  return count;
}

// The output without the CRC-32 lines read, verify and program end with, for the tests of the
// other lines; the CRC lines are tested on their own (part_guards_test.cpp).
inline std::string WithoutCrcLines(const std::string& out) {
  static const std::regex kCrcLine(
      "CRC-32 0x[0-9A-F]{8} over 0x[0-9A-F]{3}-0x[0-9A-F]{3} of the (image file|part)");
  std::string kept;
  for (const std::string& line : SplitLines(out)) {
    if (!std::regex_match(line, kCrcLine)) kept += line + "\n";
  }
  return kept;
}
inline std::vector<std::string> LinesBesideCrc(const std::string& out) {
  return SplitLines(WithoutCrcLines(out));
}

// An image file's bytes as the command line writes them: text and Intel HEX with the platform's
// line ends (CR LF on Windows, as the dialog writes them), binary images as they are.
inline std::string AsWritten(const std::string& file, const std::string& bytes) {
  return file.ends_with(".bin") ? bytes : WrittenAsText(bytes);
}

// `head` followed by `tail`.
inline std::vector<std::string> Concat(std::vector<std::string> head,
                                       const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace cli_test
