// A bench with two programmers of the same IDs: --path chooses one, and without it the first
// is used and named on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

constexpr const char* kFirstNote =
    "dorvane-cli: 2 programmers have the IDs 1209:0001; using the first, sim:0 (choose one with "
    "--path)";

struct PathCase {
  const char* name;
  std::vector<std::string> arguments;  // write of image.txt to two simulated programmers is added
  int status;
  std::vector<std::string> out;  // "{file}" stands for image.txt's full path
  std::string err;               // all of standard error
  int written;                   // the programmer that took the image, -1 for none
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

const PathCase kPathCases[] = {
    {"SecondByPath", {"--path", "sim:1"}, 0, {"Wrote 32 bytes (0x000-0x01F) from {file}"}, "", 1},
    {"FirstByPath", {"--path=sim:0"}, 0, {"Wrote 32 bytes (0x000-0x01F) from {file}"}, "", 0},
    {"FirstWithoutPath", {}, 0, {"Wrote 32 bytes (0x000-0x01F) from {file}"},
     std::string(kFirstNote) + "\n", 0},
    {"NoProgrammerAtThePath", {"--path", "sim:2"}, 4, {"Fail to connect USB device!"},
     "dorvane-cli: cannot open the programmer sim:2 (1209:0001): none found\n", -1},
};

class DevicePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DevicePath, ChoosesTheProgrammer) {
  const PathCase& c = GetParam();
  TempFolder folder;
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x1F));
  std::vector<std::string> arguments{"write",     "--file",     "image.txt", "--quiet",
                                     "--sim-count", "2", "--sim-dump", "dump.txt"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

  const CliResult result = RunCli(arguments, folder / "");

  EXPECT_EQ(result.status, c.status);
  std::vector<std::string> out;
  for (std::string line : c.out) {
    if (const auto at = line.find("{file}"); at != std::string::npos) {
      line.replace(at, 6, folder / "image.txt");
    }
    out.push_back(line);
  }
  EXPECT_EQ(SplitLines(result.out), out);
  EXPECT_EQ(result.err, c.err);
  for (int programmer : {0, 1}) {
    const Eeprom part =
        programmer == c.written ? Overlay(Filled(0xFF), Pattern(), 0, 0x1F) : Filled(0xFF);
    EXPECT_EQ(ReadText(folder / ("dump-" + std::to_string(programmer) + ".txt")),
              WrittenAsText(ImageText(part, 0, 2047)))
        << programmer;
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, DevicePath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cli_test
