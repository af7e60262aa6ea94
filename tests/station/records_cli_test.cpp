// Records through the real dorvane-cli: one per operation on a part, in the store and in the
// --records file; where the store lives; a store that cannot be used stops the run before the
// part is touched.
#include <sqlite3.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "base/json_writer.h"
#include "store/process_identity.h"
#include "store/sqlite_store.h"
#include "station_cli.h"

namespace station_test {
namespace {

// Returns -1 when stat fails, so a missing file never equals 0600 or 0700.
int Mode(const std::string& path) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// status is the exit code the run must return, and fields are compared by column index.
struct RecordCase {
  const char* name;
  std::vector<std::string> arguments;  // seeded, dumped, image.txt (0x100-0x13F) given
  int status;
  std::vector<std::pair<Field, std::string>> fields;  // what the record holds
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// Every image run covers 0x100-0x13F, which is 0x13F - 0x100 + 1 = 64 bytes, hence 64 mismatches.
// Stopped uses no image, so its image cells are empty and its range is 0x000-0x7FF.
// ValueDoesNotFit keeps the value empty because 256 is above 255, the most that 1 byte holds.
const RecordCase kRecordCases[] = {
    {"ProgramPassed",
     {"program", "--simulate", "--station", "bench-7", "--operator", "ann"},
     0,
     {{kStation, "bench-7"}, {kOperator, "ann"}, {kProgrammer, "sim:0"}, {kPort, "sim-0"},
      {kOperation, "program"}, {kRange, "0x100-0x13F"}, {kPool, ""}, {kValue, ""},
      {kResult, "pass"}, {kReason, ""}, {kFirstMismatch, ""}, {kMismatches, "0"},
      {kVersion, DORVANE_VERSION}}},
    {"ProgramMismatch",
     {"program", "--sim-write-protect", "--records", "parts.csv"},
     1,
     {{kResult, "fail"}, {kReason, "Program EEPROM Failed!"}, {kFirstMismatch, "0x0100"},
      {kMismatches, "64"}}},
    {"VerifyDiffers",
     {"verify", "--simulate", "--records", "parts.jsonl"},
     1,
     {{kOperation, "verify"}, {kResult, "fail"}, {kReason, "64 of 64 bytes differ"},
      {kFirstMismatch, "0x0100"}, {kMismatches, "64"}}},
    {"ProgrammerUnplugged",
     {"write", "--sim-unplug-after", "3", "--serial", "100,2,be", "--serial-pool", "p",
      "--serial-start", "7"},
     4,
     {{kOperation, "write"}, {kPool, "p"}, {kValue, "7"}, {kResult, "error"},
      {kReason, "the programmer 1209:0001 was unplugged during the pass; number 7 retired: it "
                "may be on the failed part"}}},
    {"Stopped",
     {"blank-check", "--sim-silent", "--timeout", "0.1"},
     3,
     {{kOperation, "blank-check"}, {kImageFile, ""}, {kImageCrc, ""}, {kRange, "0x000-0x7FF"},
      {kResult, "stopped"}, {kReason, "stopped after --timeout 0.1 s"}}},
    {"NoProgrammer",
     {"erase", "--sim-unplug-after", "0"},
     4,
     {{kOperation, "erase"}, {kResult, "error"},
      {kReason, "cannot open the programmer 1209:0001: none found"}}},
    {"ValueDoesNotFit",
     {"program", "--simulate", "--serial", "100,1,be", "--serial-pool", "tiny", "--serial-start",
      "256"},
     6,
     // In CSV a reason that starts with '-' is kept text by a leading apostrophe.
     {{kPool, "tiny"}, {kValue, ""}, {kResult, "error"},
      {kReason, "'--serial: the value 256 does not fit in 1 byte (the next number of the pool "
                "'tiny'); nothing was written"}}},
};

class OneRecordPerOperation : public testing::TestWithParam<RecordCase> {};

// Each case must leave exactly one record in the store, whatever its exit status.
TEST_P(OneRecordPerOperation, HoldsWhatHappenedToThePart) {
  const RecordCase& c = GetParam();
  StationFolder folder;
  std::vector<std::string> arguments = c.arguments;
  // blank-check and erase take no image, so they skip RunOnPart (whose runs get image.txt, per the
  // arguments comment) and name the store themselves.
  if (arguments.front() == "blank-check" || arguments.front() == "erase") {
    arguments.insert(arguments.end(), {"--station-db", "station.sqlite", "--quiet"});
    const CliResult result = cli_test::RunCli(arguments, folder / "");
    EXPECT_EQ(result.status, c.status) << result.err;
  } else {
    const CliResult result = folder.RunOnPart(arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
  }
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 1u);
  const std::vector<std::string> fields = Fields(records[0]);
  // 25 columns, from time through fields, as in the CsvLine test at the top of
  // record_file_test.cpp.
  ASSERT_EQ(fields.size(), 25u) << records[0];
  // Columns the case does not list are not compared.
  for (const auto& [field, value] : c.fields) EXPECT_EQ(fields[field], value) << records[0];
  std::string since;
  EXPECT_EQ(fields[kTime].size(), 24u);
  EXPECT_EQ(fields[kTime].back(), 'Z');
  // The image and its CRC are recorded wherever an image file is used.
  if (arguments.front() != "blank-check" && arguments.front() != "erase") {
    EXPECT_EQ(fields[kImageFile], folder / "image.txt");
    // 10 characters: 0x followed by eight hex digits, as in 0x0000BEEF.
    EXPECT_EQ(fields[kImageCrc].size(), 10u) << fields[kImageCrc];
  }
  // The records file holds the same record.
  for (const std::string& name : {std::string("parts.csv"), std::string("parts.jsonl")}) {
    const std::string text = ReadText(folder / name);
    // ReadText returns "<missing>" for a file that does not exist, so a format the case did not
    // name is skipped.
    if (text == "<missing>") continue;
    EXPECT_EQ(Mode(folder / name), 0600);
    if (name == "parts.csv") {
      // The CSV file holds its header and one row, and the row equals the store's record character
      // for character.
      EXPECT_EQ(SplitLines(text).size(), 2u) << text;
      EXPECT_EQ(SplitLines(text).back(), records[0]);
    } else {
      EXPECT_EQ(SplitLines(text).size(), 1u) << text;
      // The JSON line is checked only for the result the store recorded.
      EXPECT_NE(text.find("\"result\":\"" + fields[kResult] + "\""), std::string::npos) << text;
    }
  }
}

// Each case is named after its name field, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(Records, OneRecordPerOperation, testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The verify fails on the part and the program passes, giving two records with distinct times.
TEST(Records, SinceAndJsonLinesChooseWhatIsPrinted) {
  StationFolder folder;
  ASSERT_EQ(folder.RunOnPart({"verify"}).status, 1);
  ASSERT_EQ(folder.RunOnPart({"program"}).status, 0);
  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 2u);
  const std::string secondTime = Fields(records[1])[kTime];

  // --since is inclusive, since the second record's own time brings it back; the CSV output starts
  // with a header.
  CliResult result = folder.Run({"records", "--since", secondTime});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(SplitLines(result.out).size(), 2u) << result.out;  // the header and the program
  EXPECT_EQ(SplitLines(result.out).back(), records[1]);

  // JSON Lines have no header, so the two lines are the two records, oldest first.
  result = folder.Run({"records", "--format", "jsonl", "--since", "2000-01-01"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("{\"time\":", 0), 0u) << lines[0];
  EXPECT_NE(lines[1].find("\"operation\":\"program\""), std::string::npos) << lines[1];

  // A date after every record prints the CSV header alone.
  result = folder.Run({"records", "--since", "2999-01-01"});
  EXPECT_EQ(SplitLines(result.out).size(), 1u) << "only the header";
}

// Whether `text` is valid UTF-8 throughout, as a JSON parser needs it.
bool IsUtf8(const std::string& text) {
  // A zero length means no valid sequence starts at i; stopping there also keeps i from never
  // advancing.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = base::Utf8Length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Names in another encoding, and names a spreadsheet would run as formulas: the JSON Lines stay
// UTF-8 (the bytes that are not become U+FFFD) and the CSV cells stay text.
TEST(Records, NamesThatAreNotUtf8OrLookLikeFormulas) {
  // The first run writes JSON Lines with a non-UTF-8 operator and a formula station; the second
  // writes CSV with a '-' operator and a station that holds a valid é and then two bytes of a
  // cut-short sequence.
  StationFolder folder;
  ASSERT_EQ(folder.RunOnPart({"program", "--operator", "J\xf6rg", "--station", "=HYPERLINK(1)",
                              "--records", "parts.jsonl"})
                .status,
            0);
  ASSERT_EQ(folder.RunOnPart({"program", "--operator", "-2+3", "--station", "caf\xc3\xa9 \xe2\x82",
                              "--records", "parts.csv"})
                .status,
            0);
  const CliResult printed = folder.Run({"records", "--format", "jsonl"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  const std::string file = ReadText(folder / "parts.jsonl");
  // The records command's output and the file must agree, and both must be valid UTF-8.
  for (const std::string& text : {printed.out, file}) {
    EXPECT_TRUE(IsUtf8(text)) << text;
    EXPECT_NE(text.find("\"operator\":\"J\\uFFFDrg\""), std::string::npos) << text;
  }
  // The é passes through and each of the two cut-short bytes becomes its own U+FFFD.
  EXPECT_NE(printed.out.find("\"station\":\"caf\xc3\xa9 \\uFFFD\\uFFFD\""), std::string::npos)
      << printed.out;

  const std::vector<std::string> records = folder.Records();
  ASSERT_EQ(records.size(), 2u);
  // The store's records carry the apostrophe too, even for the run that wrote a JSON Lines file.
  EXPECT_EQ(Fields(records[0])[kStation], "'=HYPERLINK(1)");
  EXPECT_EQ(Fields(records[1])[kOperator], "'-2+3");
  const std::vector<std::string> csv = SplitLines(ReadText(folder / "parts.csv"));
  ASSERT_EQ(csv.size(), 2u);
  // csv[1] is the second run's row, because csv[0] is the header.
  EXPECT_EQ(Fields(csv[1])[kOperator], "'-2+3");
}

// Without --station-db the store is the user's own: XDG_DATA_HOME, else ~/.local/share.
TEST(StorePlace, TheDefaultFileAndFoldersAreTheUsersAlone) {
  for (const bool xdg : {true, false}) {
    SCOPED_TRACE(xdg ? "XDG_DATA_HOME" : "HOME");
    StationFolder folder;
    // Both branches expect the store under the folder: directly under XDG_DATA_HOME, or under the
    // folder's home when that variable is unset.
    const std::string data = xdg ? folder / "data" : folder / "home/.local/share";
    // Running through /usr/bin/env sets or removes XDG_DATA_HOME for the child only.
    const std::vector<std::string> env =
        xdg ? std::vector<std::string>{"/usr/bin/env", "XDG_DATA_HOME=" + (folder / "data")}
            : std::vector<std::string>{"/usr/bin/env", "-u", "XDG_DATA_HOME"};
    cli_test::CliProcess process({"program", "--simulate", "--file", "image.txt", "--records",
                                  "parts.csv", "--quiet"},
                                 folder / "", false, env);
    const CliResult result = process.Finish();
    ASSERT_EQ(result.status, 0) << result.err;
    // Both the folder created for the store and the database are readable only by their owner.
    EXPECT_EQ(Mode(data + "/dorvane"), 0700);
    EXPECT_EQ(Mode(data + "/dorvane/station.sqlite"), 0600);
    cli_test::CliProcess records({"records", "--station-db", data + "/dorvane/station.sqlite"},
                                 folder / "");
    // A header and the one record from the run above.
    EXPECT_EQ(SplitLines(records.Finish().out).size(), 2u);
  }
}

// The names of the store's files (the database and SQLite's own beside it) and their bytes.
std::map<std::string, std::string> StoreFiles(const StationFolder& folder) {
  // SQLite's WAL, shared-memory and journal files are included, so a read that created or changed
  // any of them would change the snapshot.
  std::map<std::string, std::string> files;
  for (const char* name : {"station.sqlite", "station.sqlite-wal", "station.sqlite-shm",
                           "station.sqlite-journal"}) {
    const std::string text = ReadText(folder / name);
    if (text != "<missing>") files[name] = text;
  }
  return files;
}

// records and serials only read the store: a number a killed run left pending stays pending,
// and the file is as it was, until the next part's run retires the number.
TEST(ShowingTheStore, ChangesNothingInIt) {
  StationFolder folder;
  const std::vector<std::string> part = {"program", "--serial", "100,4,be", "--serial-pool", "p",
                                         "--serial-start", "1"};
  // This run takes number 1 of the pool.
  ASSERT_EQ(folder.RunOnPart(part).status, 0);
  {
    std::string error;
    auto store = station::OpenSqliteStore(folder / "station.sqlite", false, error);
    ASSERT_TRUE(store) << error;
    station::Holder gone;
    gone.process = station::ThisProcess();
    gone.process.startTime += 1;  // this pid, but another process: no longer running
    // Reserving under a holder that no longer runs leaves number 2 pending with no one to finish
    // it.
    ASSERT_TRUE(store->Reserve("p", gone, error)) << error;
  }
  const std::map<std::string, std::string> before = StoreFiles(folder);
  for (const char* command : {"records", "serials", "records"}) {
    SCOPED_TRACE(command);
    const CliResult result = folder.Run({command});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // records prints a header and one record; serials prints one line for the one pool.
    EXPECT_EQ(SplitLines(result.out).size(), std::string(command) == "records" ? 2u : 1u)
        << result.out;
    // The files must be byte for byte the same, so even a read that rolled back the pending number
    // or checkpointed the WAL would fail.
    EXPECT_TRUE(StoreFiles(folder) == before) << "the store's files changed";
  }
  EXPECT_EQ(folder.Serials(), std::vector<std::string>{"p: from 1 step 1, no end; next 3; used 1, "
                                                       "free again 0, retired 0, pending 1"});

  // The next part's run finds number 2's holder gone, retires 2 and takes 3, so next becomes 4,
  // with 2 used and 1 retired.
  const CliResult next = folder.RunOnPart(part);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.err.find("number 2 of the pool 'p' retired: the outcome of its part is unknown"),
            std::string::npos)
      << next.err;
  EXPECT_EQ(folder.Serials(), std::vector<std::string>{"p: from 1 step 1, no end; next 4; used 2, "
                                                       "free again 0, retired 1, pending 0"});
}

struct UnusableCase {
  const char* name;
  std::string database;  // the file given to --station-db, made by `make`
  void (*make)(const std::string& path);
  std::string error;
};
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

// A fresh database whose only content is a schema_version of 99, above the version 3 named in the
// expected error.
void NewerSchema(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE schema_version (version INTEGER); "
                   "INSERT INTO schema_version VALUES (99);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The three cases are a newer schema, 4096 'x' bytes that SQLite rejects, and a folder that does
// not exist, for which make creates nothing.
const UnusableCase kUnusable[] = {
    {"NewerSchema", "station.sqlite", NewerSchema,
     "dorvane-cli: cannot use the station database 'station.sqlite': has schema version 99, "
     "newer than this dorvane-cli knows (3); use a newer dorvane-cli"},
    {"NotADatabase", "station.sqlite",
     [](const std::string& path) { WriteText(path, std::string(4096, 'x')); },
     "dorvane-cli: cannot use the station database 'station.sqlite': file is not a database"},
    {"MissingFolder", "nowhere/station.sqlite", [](const std::string&) {},
     "dorvane-cli: cannot use the station database 'nowhere/station.sqlite': No such file or "
     "directory"},
};

class UnusableStore : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableStore, StopsTheRunBeforeThePartIsTouched) {
  const UnusableCase& c = GetParam();
  StationFolder folder;
  // For MissingFolder, before and after are both "<missing>", which also shows that no file was
  // created.
  c.make(folder / c.database);
  const std::string before = ReadText(folder / c.database);
  cli_test::CliProcess process({"program", "--sim-seed", "seed.txt", "--sim-dump", "dump.txt",
                                "--file", "image.txt", "--serial", "100,2,be", "--serial-pool",
                                "p", "--serial-start", "1", "--station-db", c.database},
                               folder / "");
  const CliResult result = process.Finish();
  // Status 6 is the same as in ValueDoesNotFit, whose reason says nothing was written.
  EXPECT_EQ(result.status, 6);
  // The error is a single line, and nothing goes to standard output.
  EXPECT_EQ(SplitLines(result.err), std::vector<std::string>{c.error});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadText(folder / c.database), before);
  // HidLog.txt never appears, which this test takes as the sign that the part was not touched.
  EXPECT_EQ(ReadText(folder / "HidLog.txt"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Stores, UnusableStore, testing::ValuesIn(kUnusable),
                         [](const auto& info) { return std::string(info.param.name); });

// The line engineer's loop: a hundred parts, a hundred numbers, a hundred records. Two loops
// share the store, as two programmers of one station would.
TEST(ProductionLoop, AHundredPartsGetAHundredNumbersAndRecords) {
  StationFolder folder(0x000, 0x03F);
  // Each programmer has its own transfer log. The parts' lines keep the test's reader from
  // taking a slow build's long loop for a hung one.
  const auto loop = [](const std::string& log) {
    // A failed run ends its loop with status 1, so one failure fails the shell. Each loop writes
    // its own log but shares the records file and the store.
    return std::string("(for i in $(seq 50); do '") + DORVANE_CLI_PATH +
           "' program --simulate --file image.txt --serial 010,4,dec --serial-pool line1 "
           "--serial-start 1000 --records parts.csv --station-db station.sqlite --log " + log +
           " --quiet || exit 1; done)";
  };
  // The loops run at once in the background, and the shell's status is nonzero if either loop
  // fails.
  cli_test::CliProcess process(
      {"-c", loop("a.log") + " & a=$!; " + loop("b.log") + " & b=$!; wait $a && wait $b"},
      folder / "", false, {}, "/bin/sh");
  const CliResult result = process.Finish();
  ASSERT_EQ(result.status, 0) << result.err;

  const std::vector<std::string> lines = SplitLines(ReadText(folder / "parts.csv"));
  // 101 lines are one header and 100 records, so the concurrent appends neither lost a row nor
  // added a second header.
  ASSERT_EQ(lines.size(), 101u);
  std::set<std::string> values;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    ASSERT_EQ(fields.size(), 25u) << lines[i];
    EXPECT_EQ(fields[kResult], "pass") << lines[i];
    EXPECT_EQ(fields[kImageCrc].size(), 10u) << lines[i];
    values.insert(fields[kValue]);
  }
  // The values are all four digits, so the set's text order is also numeric order; 100 distinct
  // values from 1000 to 1099 mean no number was handed out twice.
  EXPECT_EQ(values.size(), 100u);
  EXPECT_EQ(*values.begin(), "1000");
  EXPECT_EQ(*values.rbegin(), "1099");
  // next 1100 equals the start of 1000 plus 100 numbers used, with none retired or left pending.
  EXPECT_EQ(folder.Serials(), std::vector<std::string>{
                                  "line1: from 1000 step 1, no end; next 1100; used 100, free "
                                  "again 0, retired 0, pending 0"});
}

}  // namespace
}  // namespace station_test
