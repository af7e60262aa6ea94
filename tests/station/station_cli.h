// Helpers for the station's tests through the real dorvane-cli: a folder with a seeded part, an
// image file and a store of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_expectations.h"
#include "cli/cli_process.h"
#include "support/temp_folder.h"

namespace station_test {

using cli_test::CliResult;
using cli_test::Eeprom;
using cli_test::ImageText;
using cli_test::SplitLines;

// The part before each run, and the image written to it.
inline const Eeprom kSeed = cli_test::Pattern();
inline const Eeprom kImage = cli_test::Pattern(0x55);

class StationFolder {
 public:
  // The image file (image.txt) names `first` to `last` of kImage.
  explicit StationFolder(int first = 0x100, int last = 0x13F) {
    WriteText(folder_ / "seed.txt", ImageText(kSeed, 0, 2047));
    WriteText(folder_ / "image.txt", ImageText(kImage, first, last));
  }

  // Runs dorvane-cli with the store station.sqlite and a dump of the part afterwards.
  CliResult Run(std::vector<std::string> arguments) const {
    const bool part = arguments.front() != "records" && arguments.front() != "serials";
    if (part) arguments.push_back("--quiet");
    arguments.insert(arguments.end(), {"--station-db", "station.sqlite"});
    return cli_test::RunCli(arguments, folder_ / "");
  }
  // The same for a part: seeded, dumped, the image file given.
  CliResult RunOnPart(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--sim-seed", "seed.txt", "--sim-dump", "dump.txt"});
    if (all.front() != "erase") all.insert(all.end(), {"--file", "image.txt"});
    return Run(all);
  }
  std::string Dump() const { return ReadText(folder_ / "dump.txt"); }
  // The lines `serials` prints.
  std::vector<std::string> Serials() const {
    const CliResult result = Run({"serials"});
    EXPECT_EQ(result.status, 0) << result.err;
    return SplitLines(result.out);
  }
  // The store's records as CSV lines, the header left out.
  std::vector<std::string> Records() const {
    const CliResult result = Run({"records"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines = SplitLines(result.out);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
  std::string operator/(const std::string& name) const { return folder_ / name; }

 private:
  TempFolder folder_;
};

// The fields of a record's CSV line (none of the tests' fields hold a comma).
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Field positions in a record's CSV line.
enum Field { kTime, kStation, kOperator, kProgrammer, kPort, kOperation, kImageFile, kImageCrc,
             kRange, kPool, kValue, kResult, kReason, kFirstMismatch, kMismatches, kDuration, kVersion,
             kEnded, kJob, kJobSha256, kPartCrc, kOutcome, kOutcomeText, kLogFile, kValues };

}  // namespace station_test
