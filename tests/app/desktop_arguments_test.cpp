// dorvane --help and --version print and end the program instead of opening the dialog; a word
// that is neither ours nor Qt's is refused, through the real executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/lines.h"
#include "support/temp_folder.h"

namespace {

using cli_test::CliResult;
using cli_test::CliProcess;

CliResult RunDorvane(const std::vector<std::string>& arguments, const TempFolder& folder) {
  // No display at all: a program that tried to open its window would fail instead.
  CliProcess process(arguments, folder / "", false, {"/usr/bin/env", "-u", "DISPLAY", "-u",
                                                      "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"},
                     DORVANE_PATH);
  return process.Finish();
}

struct WordsCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string outFirstLine;
  std::string err;
};
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

const WordsCase kWordsCases[] = {
    {"Help", {"--help"}, 0, "Usage: dorvane [simulation options] [Qt options]", ""},
    {"ShortHelp", {"-h"}, 0, "Usage: dorvane [simulation options] [Qt options]", ""},
    {"HelpAfterSimulation", {"--simulate", "--help"}, 0,
     "Usage: dorvane [simulation options] [Qt options]", ""},
    {"Version", {"--version"}, 0, "dorvane " DORVANE_VERSION, ""},
    {"UnknownOption", {"--frobnicate"}, 2, "",
     "dorvane: unknown option '--frobnicate'\nTry 'dorvane --help'\n"},
    {"CommandLineOperation", {"read"}, 2, "",
     "dorvane: unexpected argument 'read'\nTry 'dorvane --help'\n"},
    {"QtOptionWithoutItsValue", {"-style"}, 2, "",
     "dorvane: -style needs a value\nTry 'dorvane --help'\n"},
};

class DesktopWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(DesktopWords, PrintOrRefuseWithoutOpeningTheDialog) {
  const WordsCase& c = GetParam();
  TempFolder folder;
  const CliResult result = RunDorvane(c.arguments, folder);
  EXPECT_EQ(result.status, c.status) << result.err;
  if (c.outFirstLine.empty()) {
    EXPECT_EQ(result.out, "");
  } else {
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(test_support::SplitLines(result.out).front(), c.outFirstLine);
  }
  EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Dorvane, DesktopWords, ::testing::ValuesIn(kWordsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
