// --job FILE through the real dorvane-cli: a job file stands for its command line words, file
// names in it are the job's folder's, and a file that cannot be used is refused at its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "station_cli.h"

namespace station_test {
namespace {

using namespace std::string_literals;

using cli_test::RunCli;

// Only their owner may change a job and its image: whatever the umask, the tests' are so.
void OwnerWritesOnly(const std::string& path) {
  std::filesystem::permissions(
      path, std::filesystem::perms::group_write | std::filesystem::perms::others_write,
      std::filesystem::perm_options::remove);
}

class Job : public ::testing::Test {
 protected:
  Job() {
    std::filesystem::create_directories(folder_ / "jobs");
    OwnerWritesOnly(folder_ / "image.txt");
  }
  void WriteJob(const std::string& text) const {
    WriteText(folder_ / "jobs/line.ini", text);
    OwnerWritesOnly(folder_ / "jobs/line.ini");
  }
  StationFolder folder_;
};

// The job's words run as the same words typed: a program with serial numbers and a record,
// its image named relative to the job file (one folder below where the program starts).
TEST_F(Job, RunsAsItsWords) {
  WriteJob(
      "# a line's job\n"
      "[job]\n"
      "name = Board rev. C\n"
      "operation = program\n"
      "file = ../image.txt\n"
      "serial = 0x7F0,4,dec\n"
      "serial-pool = \"line\"\n"
      "serial-start = 1000\n"
      "changed-only = false\n"
      "sim-seed = ../seed.txt\n"
      "\n"
      "; the part afterwards\n"
      "sim-dump = ../dump.txt\n");
  const CliResult result = folder_.Run({"--job", "jobs/line.ini"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Program EEPROM succeeds!"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Serial 1000 from the pool 'line' at 0x7F0-0x7F3"), std::string::npos) << result.out;
  const std::vector<std::string> records = folder_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(records[0])[kValue], "1000");
  // The image went onto the seeded part.
  Eeprom programmed = kSeed;
  std::copy(kImage.begin() + 0x100, kImage.begin() + 0x140, programmed.begin() + 0x100);
  const std::string dump = folder_.Dump();
  EXPECT_EQ(dump.substr(0, ImageText(programmed, 0, 0x7EF).size()),
            ImageText(programmed, 0, 0x7EF));
}

// Words after --job add to the job's; an option given again there overrides the job's.
TEST_F(Job, WordsAfterItAreAdded) {
  WriteJob("operation = program\nfile = ../missing.txt\nloop = true\n");
  const CliResult result = folder_.Run({"--job", "jobs/line.ini", "--file", "image.txt",
                                        "--count", "4", "--sim-count", "2", "--sim-parts", "2"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_EQ(lines.size(), 5u) << result.out;
  EXPECT_TRUE(lines.back().starts_with("Summary: 4 parts, 4 passed, 0 failed")) << lines.back();
}

TEST_F(Job, FilesThatCannotBeUsedAreRefusedAtTheirLine) {
  const struct {
    const char* name;
    std::string text;
    std::string error;  // after "dorvane-cli: jobs/line.ini:"
  } cases[] = {
      {"UnknownKey", "operation = program\n# note\nserial-poll = a\n",
       "3: unknown key 'serial-poll'"},
      {"BadValue", "operation = program\ncount = many\n",
       "2: --count needs a whole number of parts from 1 to 1000000000, not 'many'"},
      {"FlagNotTrueOrFalse", "\n\nloop = yes\n", "3: 'loop' takes true or false, not 'yes'"},
      {"BeepNotTrueOrFalse", "beep = 1\n", "1: 'beep' takes true or false, not '1'"},
      {"GivenTwice", "file = a.txt\nport = sim-0\nport = sim-1\nfile = b.txt\n",
       "4: 'file' is given twice"},
      // Each field takes one source: the second pool of a field says two things.
      {"FieldsPoolGivenTwice",
       "serial = 7F0,4,dec\nserial-pool = a\nserial = 7E0,4,dec\nserial-pool = b\n"
       "serial-pool = c\n",
       "5: 'serial-pool' is given twice"},
      {"NoEquals", "operation program\n", "1: expected KEY = VALUE, not 'operation program'"},
      {"OtherSection", "[line]\n", "1: unknown section [line] (a job file has [job] only)"},
      {"UnknownOperation", "operation = burn\n", "1: unknown operation 'burn'"},
      {"AnotherJob", "job = other.ini\n", "1: a job file cannot name another"},
      {"HelpIsNoKey", "help = true\n", "1: unknown key 'help'"},
      // The value would be cut at the NUL byte: another value than written.
      {"NulInAValue", "operation = program\nserial-pool = line\0two\n"s,
       "2: holds a NUL byte"},
      {"LongUnknownKeyIsCut", std::string(100, 'k') + "\u00e9 = 1\n",
       "1: unknown key '" + std::string(80, 'k') + "...'"},
      {"UnknownKeyCutBeforeAWholeCharacter", std::string(79, 'k') + "\u00e9\u00e9 = 1\n",
       "1: unknown key '" + std::string(79, 'k') + "\u00e9...'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteJob(c.text);
    const CliResult result = folder_.Run({"--job", "jobs/line.ini"});
    EXPECT_EQ(result.status, 2);
    ASSERT_FALSE(SplitLines(result.err).empty());
    EXPECT_EQ(SplitLines(result.err).front(), "dorvane-cli: jobs/line.ini:" + c.error);
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

// An editor's byte-order mark is skipped; a file name with '=' that holds no libpq keyword is
// a file, taken from the job's folder as the other file names.
TEST_F(Job, ByteOrderMarkIsSkippedAndAStoreNamedWithEqualsIsTheJobsFile) {
  WriteJob(
      "\xEF\xBB\xBFoperation = program\n"
      "file = ../image.txt\n"
      "serial = 0x7F0,4,dec\n"
      "serial-pool = line\n"
      "serial-start = 1000\n"
      "station-db = x=y.sqlite\n");
  const CliResult result = RunCli({"--job", "jobs/line.ini", "--simulate", "--quiet"}, folder_ / "");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "jobs/x=y.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "x=y.sqlite"));
}

// A job of two fields, each key after the serial it belongs to, runs as the same words typed;
// a source key before any serial is refused as the typed option is.
TEST_F(Job, TakesSeveralFieldsEachWithItsSource) {
  const std::string fields =
      "serial = 0x7F0,4,dec\n"
      "serial-pool = line\n"
      "serial-start = 1000\n"
      "serial = 0x7E0,12,hex\n"
      "serial-pool = macs\n"
      "serial-start = 0x02005E100001\n";
  const std::vector<std::string> typed = {
      "program", "--file", "image.txt", "--serial", "0x7F0,4,dec", "--serial-pool", "line",
      "--serial-start", "1000", "--serial", "0x7E0,12,hex", "--serial-pool", "macs",
      "--serial-start", "0x02005E100001", "--sim-seed", "seed.txt", "--sim-dump", "dump.txt"};
  WriteJob("operation = program\nfile = ../image.txt\n" + fields +
           "sim-seed = ../seed.txt\nsim-dump = ../dump.txt\n");
  const CliResult fromJob = folder_.Run({"--job", "jobs/line.ini"});
  ASSERT_EQ(fromJob.status, 0) << fromJob.err;
  const std::string jobDump = folder_.Dump();
  const CliResult fromWords = folder_.Run(typed);
  ASSERT_EQ(fromWords.status, 0) << fromWords.err;
  const auto serialLines = [](const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(out)) {
      if (line.starts_with("Serial ")) lines.push_back(line);
    }
    return lines;
  };
  EXPECT_EQ(serialLines(fromJob.out),
            (std::vector<std::string>{"Serial 1000 from the pool 'line' at 0x7F0-0x7F3",
                                      "Serial 2200601362433 from the pool 'macs' at 0x7E0-0x7EB"}));
  EXPECT_EQ(serialLines(fromWords.out),
            (std::vector<std::string>{"Serial 1001 from the pool 'line' at 0x7F0-0x7F3",
                                      "Serial 2200601362434 from the pool 'macs' at 0x7E0-0x7EB"}));
  Eeprom written = kSeed;
  std::copy_n("02005E100001", 12, written.begin() + 0x7E0);
  std::copy_n("1000", 4, written.begin() + 0x7F0);
  EXPECT_NE(jobDump.find(ImageText(written, 0x7E0, 0x7F3)), std::string::npos) << jobDump;
  const std::vector<std::string> records = folder_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Fields(records[0])[kFields], "0x7F0:line=1000;0x7E0:macs=2200601362433");
  EXPECT_EQ(Fields(records[1])[kFields], "0x7F0:line=1001;0x7E0:macs=2200601362434");

  WriteJob("operation = program\nserial-pool = line\n" + fields);
  const CliResult before = folder_.Run({"--job", "jobs/line.ini"});
  EXPECT_EQ(before.status, 2);
  EXPECT_EQ(SplitLines(before.err).front(),
            "dorvane-cli: --serial-pool comes before any --serial: give each field's source after "
            "its --serial ADDR,LEN,FORMAT");
}

TEST_F(Job, AMissingJobFileIsRefused) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--job", "jobs/none.ini"},
        std::vector<std::string>{"--job=jobs/none.ini"}}) {
    const CliResult result = folder_.Run(words);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(SplitLines(result.err).front(),
              "dorvane-cli: cannot read the job file 'jobs/none.ini': No such file or directory");
  }
  const CliResult bare = RunCli({"program", "--job"}, folder_ / "");
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(SplitLines(bare.err).front(), "dorvane-cli: --job needs a file");
}

}  // namespace
}  // namespace station_test

namespace station_test {
namespace {

// Every record of a run with --job names the job file (made absolute) and its SHA-256, for a
// single run and for a station's parts; a run without one names none.
TEST_F(Job, RecordsNameTheJobAndItsSha256) {
  const std::string job =
      "operation = program\nfile = ../image.txt\nserial = 0x7F0,4,dec\nserial-pool = line\n"
      "serial-start = 1000\n";
  WriteJob(job);
  const struct {
    const char* what;
    std::vector<std::string> words;
    bool named;
  } cases[] = {
      {"a single run", {"--job", "jobs/line.ini", "--simulate"}, true},
      {"a station", {"--job", "jobs/line.ini", "--loop", "--count", "2", "--sim-parts", "2"}, true},
      {"no job", {"program", "--file", "image.txt", "--serial", "0x7F0,4,dec", "--serial-pool",
                  "line", "--simulate"}, false},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CliResult result = folder_.Run(c.words);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto records = RecordsByColumn(folder_);
    ASSERT_GT(records.size(), seen);
    for (; seen < records.size(); ++seen) {
      const auto& record = records[seen];
      EXPECT_EQ(record.at("job"), c.named ? folder_ / "jobs/line.ini" : "");
      EXPECT_EQ(record.at("job_sha256"), c.named ? base::Sha256Hex(job) : "");
    }
  }
}

// A job file, or the image it names, that others than its owner may change is refused before
// anything is touched: status 6, naming the file and its mode; neither file changes, the part
// is not programmed and nothing is recorded. Only its owner may write it: it runs.
TEST_F(Job, AJobOrItsImageOthersMayChangeIsRefused) {
  const std::string job =
      "operation = program\nfile = ../image.txt\nstation-db = ../station.sqlite\n";
  WriteJob(job);
  const std::string image = ReadText(folder_ / "image.txt");
  const auto recordCount = [&] {
    const bool stored = std::filesystem::exists(folder_ / "station.sqlite");
    return stored ? RecordsByColumn(folder_).size() : 0u;
  };
  const struct {
    const char* what;
    std::filesystem::perms jobMode;
    std::filesystem::perms imageMode;
    std::string refusal;  // empty: it runs
  } cases[] = {
      {"a job others may write", std::filesystem::perms(0646), std::filesystem::perms(0644),
       "the job file 'jobs/line.ini' is writable by group or others (mode 0646); make it 0644 or "
       "stricter"},
      {"a job the group may write", std::filesystem::perms(0660), std::filesystem::perms(0600),
       "the job file 'jobs/line.ini' is writable by group or others (mode 0660); make it 0640 or "
       "stricter"},
      {"an image others may write", std::filesystem::perms(0600), std::filesystem::perms(0666),
       "the image file 'image.txt' is writable by group or others (mode 0666); make it 0644 or "
       "stricter"},
      {"both the owner's", std::filesystem::perms(0644), std::filesystem::perms(0444), ""},
  };
  for (const auto& c : cases) {
    for (const bool station : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (station ? " (a station)" : " (a single run)"));
      std::filesystem::remove(folder_ / "dump.txt");
      std::filesystem::permissions(folder_ / "jobs/line.ini", c.jobMode);
      std::filesystem::permissions(folder_ / "image.txt", c.imageMode);
      // The part as it was afterwards (a station's parts go with their contents).
      std::vector<std::string> words = {"--job", "jobs/line.ini", "--quiet"};
      if (station) {
        words.insert(words.end(), {"--loop", "--count", "1", "--sim-parts", "1"});
      } else {
        words.insert(words.end(), {"--sim-dump", "dump.txt"});
      }
      const std::size_t recorded = recordCount();
      const CliResult result = RunCli(words, folder_ / "");
      if (c.refusal.empty()) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(recordCount(), recorded + 1);
        continue;
      }
      EXPECT_EQ(result.status, 6) << result.err;
      ASSERT_FALSE(SplitLines(result.err).empty());
      EXPECT_EQ(SplitLines(result.err).front(), std::string("dorvane-cli: ") +
                                                    (station ? "the station halted: " : "") +
                                                    "refused: " + c.refusal);
      EXPECT_EQ(ReadText(folder_ / "dump.txt"), "<missing>");
      EXPECT_EQ(recordCount(), recorded);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(ReadText(folder_ / "jobs/line.ini"), job);
      EXPECT_EQ(ReadText(folder_ / "image.txt"), image);
      EXPECT_EQ(std::filesystem::status(folder_ / "jobs/line.ini").permissions(), c.jobMode);
      EXPECT_EQ(std::filesystem::status(folder_ / "image.txt").permissions(), c.imageMode);
    }
  }
}

}  // namespace
}  // namespace station_test
