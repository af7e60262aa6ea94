/*
 * Builds the text that verify, program, erase and blank-check passes report about a byte range.
 * Addresses index the byte arrays directly, so each array must reach range.last. An optional
 * `named` flag array limits which addresses count. TellMismatches walks the range once to fill the
 * report and send one event per difference, then has MismatchReport walk it again for the lines,
 * with the same test, so both agree.
 */
#include "engine/reports.h"

#include <cstdio>

namespace engine {
namespace {

// MismatchReport prints at most this many addresses; any further ones only raise the "... and N
// more" count.
constexpr int kListedMismatches = 16;
// The value of an erased byte; BlankCheckReport counts every other value as used.
constexpr std::uint8_t kErased = 0xFF;

// Inclusive at both ends: first 0x100 and last 0x1FF give 256.
int Size(AddressRange range) { return range.last - range.first + 1; }

// With no flags every address counts; with flags, only those whose flag is nonzero.
bool Counts(const std::uint8_t* named, int address) {
  return named == nullptr || named[address] != 0;
}

int CountedBytes(AddressRange range, const std::uint8_t* named) {
  int count = 0;
  for (int address = range.first; address <= range.last; ++address) {
    count += Counts(named, address) ? 1 : 0;
  }
  return count;
}

// "1 byte", "2 bytes".
std::string Bytes(int count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

std::string RangeText(AddressRange range, const std::uint8_t* named) {
  const int count = CountedBytes(range, named);
  char text[48];
  // When every byte counts, the range goes in parentheses; when the flags leave some out, "within"
  // is used, because the count no longer matches the span.
  std::snprintf(text, sizeof text,
                count == Size(range) ? " (0x%03X-0x%03X)" : " within 0x%03X-0x%03X", range.first,
                range.last);
  return Bytes(count) + text;
}

std::vector<std::string> MismatchReport(const std::uint8_t* expected, const std::uint8_t* device,
                                        AddressRange range, const char* expectedName,
                                        const std::uint8_t* named) {
  std::vector<std::string> lines;
  int differing = 0;
  for (int address = range.first; address <= range.last; ++address) {
    if (!Counts(named, address) || expected[address] == device[address]) continue;
    // Counting goes on past the limit so the summary totals every difference: 20 differences give
    // 16 address lines, then "... and 4 more".
    if (++differing > kListedMismatches) continue;
    char line[64];
    std::snprintf(line, sizeof line, "0x%04X: %s 0x%02X, device 0x%02X", address, expectedName,
                  expected[address], device[address]);
    lines.push_back(line);
  }
  // Equal bytes give an empty vector, so TellMismatches tells no lines.
  if (differing == 0) return lines;
  if (differing > kListedMismatches) {
    lines.push_back("... and " + std::to_string(differing - kListedMismatches) + " more");
  }
  lines.push_back(std::to_string(differing) + " of " + Bytes(CountedBytes(range, named)) +
                  (differing == 1 ? " differs" : " differ"));
  return lines;
}

void TellMismatches(RunOutput& output, const std::uint8_t* expected, const std::uint8_t* device,
                    AddressRange range, const char* expectedName, const std::uint8_t* named) {
  OperationReport& report = output.Report();
  for (int address = range.first; address <= range.last; ++address) {
    if (!Counts(named, address) || expected[address] == device[address]) continue;
    // Only the first difference in address order is kept.
    if (!report.firstMismatch) report.firstMismatch = {address, expected[address], device[address]};
    ++report.mismatches;
    output.Events().Mismatch(address, expected[address], device[address]);
  }
  const std::vector<std::string> lines = MismatchReport(expected, device, range, expectedName, named);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The last line counts them: it is the result.
    output.Tell(i + 1 < lines.size() ? LineKind::MismatchDetail : LineKind::Result, lines[i]);
  }
}

std::string BlankCheckReport(const std::uint8_t* device, AddressRange range, bool& blank) {
  int firstUsed = -1;
  int used = 0;
  for (int address = range.first; address <= range.last; ++address) {
    if (device[address] == kErased) continue;
    if (firstUsed < 0) firstUsed = address;
    ++used;
  }
  // `blank` is set before either return, so the caller can read it on both paths.
  blank = used == 0;
  // RangeText without flags counts the whole range, so it always uses the parenthesised form here.
  if (blank) return "Blank: " + RangeText(range) + (Size(range) == 1 ? " is 0xFF" : " are all 0xFF");
  char text[128];
  std::snprintf(text, sizeof text, "Not blank: 0x%04X holds 0x%02X; %d of %s %s not 0xFF",
                firstUsed, device[firstUsed], used, RangeText(range).c_str(),
                used == 1 ? "is" : "are");
  return text;
}

}  // namespace engine
