// list, --help and --version, and bad usage, through the real executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

// One row of the list table: the name that becomes the instance name, the arguments passed to the
// executable, and every line expected on standard output, in order.
struct ListCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> out;
};
// Lets gtest print a failing parameter by its row name rather than as raw bytes; it is found by
// argument-dependent lookup because it sits beside ListCase in this namespace.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// The IDs are read as the dialog reads them: 0x accepted, only the low 16 bits kept.
const ListCase kListCases[] = {
    {"SimulatedProgrammerAlone", {"list", "--simulate"}, {"1209:0001 in 65 out 65 sim-0 sim:0"}},
    {"SixtyThreeByteReports",
     {"list", "--sim-report-bytes", "63"},
     {"1209:0001 in 64 out 64 sim-0 sim:0"}},
    {"TypedIds",
     {"list", "--sim-silent", "--vid", "0xabcd", "--pid", "2345"},
     {"ABCD:2345 in 65 out 65 sim-0 sim:0"}},
    {"UnpluggedProgrammer", {"list", "--sim-unplug-after", "0"}, {"no HID devices"}},
    {"TwoProgrammers",
     {"list", "--sim-count", "2"},
     {"1209:0001 in 65 out 65 sim-0 sim:0", "1209:0001 in 65 out 65 sim-1 sim:1"}},
};

// Value-parameterised fixture; each kListCases row becomes one instance of the test below.
class List : public ::testing::TestWithParam<ListCase> {};

// Standard output is compared as a whole line list, so an extra or missing interface fails the
// test; TwoProgrammers, for instance, must yield exactly the sim-0 line followed by the sim-1
// line.
TEST_P(List, ShowsOneLinePerInterface) {
  TempFolder folder;
  const CliResult result = RunCli(GetParam().arguments, folder / "");
  // The standard-error text is streamed only when the status check fails, showing the tool's own
  // reason for a nonzero exit.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(SplitLines(result.out), GetParam().out);
  EXPECT_EQ(result.err, "");
}

// The name generator uses the row name, giving names such as CommandLine/List.TwoProgrammers;
// gtest needs these names unique and made of letters, digits and underscores only, hence the camel
// case.
INSTANTIATE_TEST_SUITE_P(CommandLine, List, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Help and version must go to standard output with status 0; the second case shows that --help
// still wins after an operation word and --simulate.
TEST(CommandLineHelp, HelpAndVersionGoToStandardOutput) {
  TempFolder folder;
  // Only the first output line is pinned, so the rest of the help text can change without breaking
  // this test.
  const struct {
    std::vector<std::string> arguments;
    // For --version this is built by string-literal concatenation, so DORVANE_VERSION has to
    // expand to a string literal at compile time.
    std::string firstLine;
  } cases[] = {
      {{"--help"}, "Usage:"},
      {{"program", "--simulate", "--help"}, "Usage:"},
      {{"--version"}, "dorvane-cli " DORVANE_VERSION},
  };
  for (const auto& c : cases) {
    // Tags any failure inside the loop with the case's first argument, which is "--help",
    // "program" or "--version".
    SCOPED_TRACE(c.arguments.front());
    const CliResult result = RunCli(c.arguments, folder / "");
    EXPECT_EQ(result.status, 0);
    // An ASSERT here ends the whole test, not just this case, and keeps front() below from being
    // called on empty output.
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(SplitLines(result.out).front(), c.firstLine);
    EXPECT_EQ(result.err, "");
  }
  // Checked once after all three runs: neither help nor version may have created the transfer log
  // in the working folder.
  EXPECT_FALSE(std::filesystem::exists(folder / "HidLog.txt"));
}

// A bad-usage row: its name, the arguments, and the expected start of the first standard-error
// line without the "dorvane-cli: " prefix, which the test adds.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;  // the first line on standard error
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Shared by the three rows that quote the operation list, so adding an operation means changing
// this one string.
const std::string kOperationWords =
    "read, write, program, verify, blank-check, erase, list, records or serials";

// Messages are matched as prefixes, so BadSeed can stop at ": " and leave the image reader's
// reason text open.
const UsageCase kUsageCases[] = {
    {"NoArguments", {}, "missing operation (" + kOperationWords + ")"},
    {"OnlyOptions", {"--simulate", "--quiet"}, "missing operation (" + kOperationWords + ")"},
    {"UnknownOperation", {"flash"}, "unknown operation 'flash' (use " + kOperationWords + ")"},
    {"TwoOperations", {"read", "write"}, "unexpected argument 'write'"},
    {"UnknownOption", {"read", "--frobnicate"}, "unknown option '--frobnicate'"},
    {"MissingValue", {"read", "--file"}, "--file needs a value"},
    {"ValueForAFlag", {"read", "--quiet=yes"}, "--quiet takes no value"},
    {"NegativeTimeout", {"read", "--timeout", "-1"},
     "--timeout needs a positive number of seconds, not '-1'"},
    {"ZeroTimeout", {"read", "--timeout=0"},
     "--timeout needs a positive number of seconds, not '0'"},
    {"TimeoutWithUnit", {"read", "--timeout", "2s"},
     "--timeout needs a positive number of seconds, not '2s'"},
    {"ChunkTooSmall", {"read", "--sim-chunk", "0"},
     "--sim-chunk needs a whole number from 1 to 31, not '0'"},
    {"ChunkTooLarge", {"read", "--sim-chunk", "32"},
     "--sim-chunk needs a whole number from 1 to 31, not '32'"},
    {"NoReportBytes", {"read", "--sim-report-bytes", "0"},
     "--sim-report-bytes needs a whole number of bytes from 1 to 64, not '0'"},
    {"ReportBytesPastFullSpeed", {"read", "--sim-report-bytes", "65"},
     "--sim-report-bytes needs a whole number of bytes from 1 to 64, not '65'"},
    {"DelayWithUnit", {"read", "--sim-report-ms", "5ms"},
     "--sim-report-ms needs a whole number of milliseconds from 0 to 60000, not '5ms'"},
    {"NegativeWriteDelay", {"read", "--sim-write-ms", "-5"},
     "--sim-write-ms needs a whole number of milliseconds from 0 to 60000, not '-5'"},
    {"NegativeUnplug", {"read", "--sim-unplug-after", "-3"},
     "--sim-unplug-after needs a whole number of reports, not '-3'"},
    {"FillTooLarge", {"read", "--sim-fill", "100"},
     "--sim-fill needs a hexadecimal byte from 00 to FF, not '100'"},
    {"FillNotHex", {"read", "--sim-fill", "zz"},
     "--sim-fill needs a hexadecimal byte from 00 to FF, not 'zz'"},
    {"FileForList", {"list", "--file", "x.txt"}, "--file does not apply to list"},
    {"TimeoutForList", {"list", "--timeout", "1"}, "--timeout does not apply to list"},
    {"MissingSeed", {"read", "--sim-seed", "missing.txt"}, "--sim-seed: cannot open 'missing.txt'"},
    {"BadSeed", {"program", "--sim-seed", "bad-seed.txt"},
     "--sim-seed: bad line 2 in 'bad-seed.txt': "},
    // A typo must never select another device: no cutting to 16 bits, no sign, no stray text.
    {"VendorIdTooLong", {"read", "--simulate", "--vid", "10000"},
     "--vid needs one to four hexadecimal digits, not '10000'"},
    {"VendorIdNotHex", {"read", "--simulate", "--vid", "zz"},
     "--vid needs one to four hexadecimal digits, not 'zz'"},
    {"VendorIdNegative", {"read", "--simulate", "--vid=-1"},
     "--vid needs one to four hexadecimal digits, not '-1'"},
    {"ProductIdPrefixAlone", {"list", "--simulate", "--pid", "0x"},
     "--pid needs one to four hexadecimal digits, not '0x'"},
    {"SeedIsAFolder", {"read", "--sim-seed", "."}, "--sim-seed: '.' is not a regular file"},
    {"SeedIsAFifo", {"read", "--sim-seed", "fifo"}, "--sim-seed: 'fifo' is not a regular file"},
    {"SeedIsADevice", {"read", "--sim-seed", "/dev/zero"},
     "--sim-seed: '/dev/zero' is not a regular file"},
    {"ReadbackForRead", {"read", "--simulate", "--readback", "r.txt"},
     "--readback applies to program only"},
    {"RangeReversed", {"read", "--range", "200-1FF"},
     "--range '200-1FF' is reversed: FIRST must not lie past LAST"},
    {"RangeWithoutItsLast", {"read", "--range", "200-"},
     "--range needs FIRST-LAST, hexadecimal addresses from 000 to 7FF, not '200-'"},
    {"RangePastThePart", {"blank-check", "--range", "0-800"},
     "--range needs FIRST-LAST, hexadecimal addresses from 000 to 7FF, not '0-800'"},
    {"RangeForVerify", {"verify", "--range", "0-FF"},
     "--range applies to read, blank-check and erase"},
    {"UnknownFormat", {"read", "--format", "srec"}, "--format needs text, bin or ihex, not 'srec'"},
    {"OffsetPastThePart", {"write", "--offset", "800"},
     "--offset needs a hexadecimal address from 000 to 7FF, not '800'"},
    {"OffsetForRead", {"read", "--offset", "100"}, "--offset applies to write, program and verify"},
    {"OffsetForATextFile", {"write", "--simulate", "--offset", "100", "--file", "image.txt"},
     "--offset applies to binary image files only"},
    {"FillForProgram", {"program", "--fill", "00"}, "--fill applies to erase only"},
    {"ChangedOnlyForRead", {"read", "--changed-only"}, "--changed-only applies to write and program"},
    {"FileForErase", {"erase", "--file", "x.bin"},
     "--file applies to read, write, program and verify"},
    {"PathForList", {"list", "--path", "sim:0"}, "--path does not apply to list"},
    {"NoProgrammers", {"list", "--sim-count", "0"},
     "--sim-count needs a whole number of programmers from 1 to 8, not '0'"},
    {"FileLongerThanTheBox", {"read", "--simulate", "--file", std::string(1024, 'f')},
     "--file is longer than the 1023 characters the dialog's file name box holds"},
};

// One fixture serves kUsageCases and, on Windows, kWindowsUsageCases; the two instantiations use
// different prefixes, so equal row names would not clash.
class BadUsage : public ::testing::TestWithParam<UsageCase> {};

// Every row must exit with status 2, print nothing on standard output, write exactly two
// standard-error lines and leave no HidLog.txt.
TEST_P(BadUsage, EndsWithStatusTwoAndTheReasonBeforeAnythingRuns) {
  TempFolder folder;
  // Written for every case, though only BadSeed names it; 0x0900 is 2304, beyond the last address
  // 0x7FF (2047), so the seed's second line is rejected.
  WriteText(folder / "bad-seed.txt", "# seed\n0x0900 0x01\n");  // past the 2048-byte EEPROM
#ifdef _WIN32
  // These rows are skipped by matching their name strings, so renaming either row would make it
  // run on Windows.
  if (std::string(GetParam().name) == "SeedIsAFifo") GTEST_SKIP() << "Windows has no FIFOs";
  if (std::string(GetParam().name) == "SeedIsADevice") GTEST_SKIP() << "Windows has no /dev";
#else
  // Made for every case; SeedIsAFifo needs the FIFO to exist so that the regular-file check,
  // rather than a cannot-open error, is what refuses it.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);  // opening it would block
#endif
  const CliResult result = RunCli(GetParam().arguments, folder / "");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  const std::vector<std::string> err = SplitLines(result.err);
  // Exactly two lines, the reason and the hint; a third would mean more was printed, such as the
  // full help. The whole standard-error text is shown when this fails.
  ASSERT_EQ(err.size(), 2u) << result.err;
  // The reason text for a bad seed line is the image reader's own.
  EXPECT_EQ(err[0].rfind("dorvane-cli: " + GetParam().message, 0), 0u) << err[0];
  // Not the whole help: where to find it.
  EXPECT_EQ(err[1], "Try 'dorvane-cli --help'");
  // No log file shows the arguments were refused before any operation began.
  EXPECT_FALSE(std::filesystem::exists(folder / "HidLog.txt"));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, BadUsage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
// What the Windows build has not got yet (the station's store, ports and plug events) is bad
// usage there, refused by name before anything runs.
const UsageCase kWindowsUsageCases[] = {
    {"RecordsNeedTheStore", {"program", "--simulate", "--records", "parts.csv"},
     "--records needs the station database (SQLite or PostgreSQL), which this Windows build "
     "does not have yet"},
    {"PortNeedsPorts", {"read", "--simulate", "--port", "sim-0"},
     "--port needs the programmers' ports and plug events, which this Windows build does not "
     "have yet"},
    {"LoopNeedsPlugEvents", {"program", "--simulate", "--loop"},
     "--loop needs the programmers' ports and plug events, which this Windows build does not "
     "have yet"},
    {"SimulatedPartsNeedPlugEvents", {"read", "--simulate", "--sim-parts", "3"},
     "--sim-parts needs the programmers' ports and plug events, which this Windows build does "
     "not have yet"},
};
// Adds the Windows-only rows to the same BadUsage test under the Windows prefix; on other systems
// this array and instantiation are not compiled.
INSTANTIATE_TEST_SUITE_P(Windows, BadUsage, ::testing::ValuesIn(kWindowsUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace cli_test
