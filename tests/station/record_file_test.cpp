// --records FILE: CSV with one header, JSON Lines, quoting, and the file's permissions.
#include "station/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "station/record_format.h"
#include "support/temp_folder.h"

namespace {

// Sample gives the image path a comma and quotes and gives the reason a newline, quote, tab and
// backslash, so both formats must escape them; imageCrc, range and firstMismatch are set here so
// later tests can reset them and see the missing form.
station::PartRecord Sample() {
  station::PartRecord record;
  record.time = "2026-03-01T10:00:00.250Z";
  record.station = "line1-a";
  record.operatorName = "ann";
  record.programmer = "sim:0";
  record.operation = "program";
  record.image = "/srv/a, \"b\".hex";
  record.imageCrc = 0x0000BEEF;
  record.range = AddressRange{0x010, 0x3FF};
  record.pool = "line1";
  record.value = "1000";
  record.result = station::PartResult::Fail;
  record.reason = "line one\nline \"two\"\t\\";
  record.firstMismatch = 0x12;
  record.mismatches = 3;
  record.durationMs = 42;
  record.version = "1.2.3";
  return record;
}

// Only the image and reason cells hold a comma, quote or newline, so only they are quoted, with
// inner quotes doubled; the newline and tab stay raw inside the quotes. The empty cell after sim:0
// is the unset port, and the eight trailing empty cells are the columns from ended onward.
TEST(RecordFormat, CsvQuotesWhatWouldSplitAField) {
  EXPECT_EQ(station::CsvLine(Sample()),
            "2026-03-01T10:00:00.250Z,line1-a,ann,sim:0,,program,\"/srv/a, \"\"b\"\".hex\","
            "0x0000BEEF,0x010-0x3FF,line1,1000,fail,\"line one\nline \"\"two\"\"\t\\\",0x0012,3,"
            "42,1.2.3,,,,,,,,");
}

TEST(RecordFormat, JsonEscapesAndUsesNullForWhatIsMissing) {
  station::PartRecord record = Sample();
  EXPECT_EQ(station::JsonLine(record),
            "{\"time\":\"2026-03-01T10:00:00.250Z\",\"station\":\"line1-a\",\"operator\":\"ann\","
            "\"programmer\":\"sim:0\",\"port\":\"\",\"operation\":\"program\","
            "\"image\":\"/srv/a, \\\"b\\\".hex\",\"image_crc\":\"0x0000BEEF\","
            "\"range\":\"0x010-0x3FF\",\"pool\":\"line1\",\"value\":\"1000\",\"result\":\"fail\","
            "\"reason\":\"line one\\u000Aline \\\"two\\\"\\u0009\\\\\","
            "\"first_mismatch\":\"0x0012\",\"mismatches\":3,\"duration_ms\":42,"
            "\"version\":\"1.2.3\",\"ended\":null,\"job\":null,\"job_sha256\":null,"
            "\"part_crc\":null,\"outcome\":null,\"outcome_text\":null,\"log_file\":null,"
            "\"fields\":null}");
  // An empty image counts as missing and becomes null, unlike the empty port above, which stays
  // "".
  record.image.clear();
  record.imageCrc.reset();
  record.range.reset();
  record.firstMismatch.reset();
  const std::string json = station::JsonLine(record);
  // Each null is only searched for, not placed, so this holds whatever order JsonLine uses.
  for (const char* field : {"\"image\":null", "\"image_crc\":null", "\"range\":null",
                            "\"first_mismatch\":null"}) {
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
  }
}

// A cell a spreadsheet would run as a formula, or whose leading tab or carriage return it would
// drop, keeps its text behind an apostrophe; one that also needs quotes gets both.
TEST(RecordFormat, CsvKeepsFormulasText) {
  // Only the first character decides: "a=b-c" is left alone, and an empty cell stays empty. A
  // comma or carriage return needs quotes as well, and the apostrophe goes inside them.
  const struct {
    std::string cell;
    std::string written;
  } cases[] = {
      {"=1+2", "'=1+2"},          {"+41", "'+41"},          {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},  {"\tline", "'\tline"},    {"\rline", "\"'\rline\""},
      {"=A1,B1", "\"'=A1,B1\""}, {"a=b-c", "a=b-c"},       {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    station::PartRecord record = Sample();
    // The same cell fills the station and operator (the second and third cells) and the reason
    // (between fail and 0x0012), so one line checks neighbouring cells and a cell later in the
    // row.
    record.station = c.cell;
    record.operatorName = c.cell;
    record.reason = c.cell;
    const std::string line = station::CsvLine(record);
    // The prefix before ",sim:0," is the time, station and operator, so both leading cells must
    // match the written form exactly.
    EXPECT_EQ(line.substr(0, line.find(",sim:0,")),
              "2026-03-01T10:00:00.250Z," + c.written + "," + c.written);
    EXPECT_NE(line.find(",fail," + c.written + ",0x0012,"), std::string::npos) << line;
  }
}

// Bytes that are not valid UTF-8 become U+FFFD; valid sequences pass as they are.
TEST(RecordFormat, JsonWritesWhatIsNotUtf8AsAReplacementCharacter) {
  const struct {
    std::string name;
    std::string json;
  } cases[] = {
      {"J\xf6rg", "J\\uFFFDrg"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xe2\x82", "\\uFFFD\\uFFFD"},          // cut short
      {"\xc0\xaf", "\\uFFFD\\uFFFD"},          // overlong
      {"\xed\xa0\x80", "\\uFFFD\\uFFFD\\uFFFD"},  // a surrogate
      {"\xf0\x9f\x94\xa7", "\xf0\x9f\x94\xa7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    station::PartRecord record = Sample();
    record.operatorName = c.name;
    // The closing quote and comma are part of the search, so an extra or missing replacement
    // character fails the match.
    EXPECT_NE(station::JsonLine(record).find("\"operator\":\"" + c.json + "\","),
              std::string::npos)
        << station::JsonLine(record);
  }
}

// Each run opens a new RecordFile on the same path; the second must see the header already there
// and write only its line.
TEST(RecordFile, CsvGetsItsHeaderOnceAndEachRecordALine) {
  TempFolder folder;
  const std::string path = folder / "parts.csv";
  // With the umask at zero nothing masks the mode the code asks for, so the 0600 checked below is
  // the code's own choice.
  const mode_t old = umask(0);
  for (int run = 0; run < 2; ++run) {
    station::RecordFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    ASSERT_TRUE(file.Append(Sample(), error)) << error;
  }
  umask(old);
  const std::string line = station::CsvLine(Sample()) + "\n";
  EXPECT_EQ(ReadText(path), station::CsvHeader() + "\n" + line + line);
  // Only the nine permission bits are compared.
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Ports append to one file each through its own handle. Here another writer holds the file
// while a record waits to be appended: once it has written the header and its line, the waiting
// record follows without a second header.
TEST(RecordFile, AWriterThatFindsTheFileTakenWritesNoSecondHeader) {
  TempFolder folder;
  const std::string path = folder / "parts.csv";
  station::RecordFile file;
  std::string error;
  // Open must create the empty file: the open below has no O_CREAT, and the final text shows Open
  // wrote no header.
  ASSERT_TRUE(file.Open(path, error)) << error;

  const int other = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // flock locks belong to an open file description, so this lock on a separate descriptor also
  // blocks a lock taken through RecordFile's own handle.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  // Append runs on another thread because it is expected to block until the lock is released.
  auto appended = std::async(std::launch::async, [&] {
    std::string appendError;
    return file.Append(Sample(), appendError);
  });
  // A moment for a writer that does not wait to go first (nothing is asserted on time).
  appended.wait_for(std::chrono::milliseconds(200));
  station::PartRecord first = Sample();
  first.value = "999";
  const std::string firstText = station::CsvHeader() + "\n" + station::CsvLine(first) + "\n";
  // The other writer adds the header and a row with value 999, so the file is no longer empty when
  // Append gets the lock.
  ASSERT_EQ(write(other, firstText.data(), firstText.size()),
            static_cast<ssize_t>(firstText.size()));
  flock(other, LOCK_UN);
  close(other);
  // get() waits for the Append that the unlock released.
  EXPECT_TRUE(appended.get());
  EXPECT_EQ(ReadText(path), firstText + station::CsvLine(Sample()) + "\n");
}

// A CSV file an older version started has other columns: rows under its header would be
// misread, so it is refused untouched and the operator names a new one.
TEST(RecordFile, ACsvFileWithOtherColumnsIsRefusedUntouched) {
  TempFolder folder;
  const std::string path = folder / "parts.csv";
  const std::string header = station::CsvHeader();
  // The older header is CsvHeader cut before the ended column, followed by one data row.
  const std::string older = header.substr(0, header.find(",ended")) + "\n" + "a,b\n";
  {
    std::ofstream(path) << older;
  }
  chmod(path.c_str(), 0600);
  station::RecordFile file;
  std::string error;
  EXPECT_FALSE(file.Open(path, error));
  EXPECT_NE(error.find("name a new records file"), std::string::npos) << error;
  // A refused file is neither truncated nor rewritten.
  EXPECT_EQ(ReadText(path), older);
}

// The .jsonl extension selects JSON Lines: each Append writes exactly one JsonLine plus a newline.
TEST(RecordFile, JsonLinesHaveNoHeader) {
  TempFolder folder;
  const std::string path = folder / "parts.jsonl";
  station::RecordFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, error)) << error;
  ASSERT_TRUE(file.Append(Sample(), error)) << error;
  EXPECT_EQ(ReadText(path), station::JsonLine(Sample()) + "\n");
}

// The format comes only from the extension. A missing parent folder reports the system's text for
// ENOENT, and Names shows that no failed Open left a file behind.
TEST(RecordFile, OtherNamesAndFoldersAreRefused) {
  TempFolder folder;
  station::RecordFile file;
  std::string error;
  EXPECT_FALSE(file.Open(folder / "parts.txt", error));
  EXPECT_EQ(error, "is neither .csv nor .jsonl");
  EXPECT_FALSE(file.Open(folder / "missing/parts.csv", error));
  EXPECT_EQ(error, "No such file or directory");
  std::filesystem::create_directory(folder / "dir.csv");
  EXPECT_FALSE(file.Open(folder / "dir.csv", error));
  EXPECT_EQ(folder.Names(), std::set<std::string>{"dir.csv"});
}

// Accepted: a date alone, or with hh:mm, hh:mm:ss or hh:mm:ss.mmm; a trailing Z is dropped from
// the prefix. A one-digit month, a space separator, an hour without minutes and a one-digit
// fraction are refused.
TEST(RecordFormat, SinceTakesADateAndOptionallyATime) {
  struct {
    const char* text;
    const char* prefix;  // nullptr: refused
  } cases[] = {
      {"2026-03-01", "2026-03-01"},
      {"2026-03-01T10:05", "2026-03-01T10:05"},
      {"2026-03-01T10:05:07", "2026-03-01T10:05:07"},
      {"2026-03-01T10:05:07.120Z", "2026-03-01T10:05:07.120"},
      {"2026-03-01Z", "2026-03-01"},
      {"2026-3-01", nullptr},
      {"2026-03-01 10:05", nullptr},
      {"2026-03-01T10", nullptr},
      {"2026-03-01T10:05:07.1", nullptr},
      {"yesterday", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // The output is checked only when the text is accepted; what a refusal leaves in it is not
    // tested.
    std::string prefix = "unchanged";
    EXPECT_EQ(station::ParseSinceTime(c.text, prefix), c.prefix != nullptr) << c.text;
    if (c.prefix != nullptr) {
      EXPECT_EQ(prefix, c.prefix) << c.text;
    }
  }
}

TEST(RecordFormat, TheTimeIsUtcWithMilliseconds) {
  // 24 characters is the layout of Sample's time: 10 for the date, 1 for T, 8 for hh:mm:ss, 4 for
  // .mmm and 1 for Z.
  const std::string now = station::UtcNow();
  std::string prefix;
  EXPECT_TRUE(station::ParseSinceTime(now, prefix)) << now;
  EXPECT_EQ(now.size(), 24u) << now;
  EXPECT_EQ(now.back(), 'Z');
}

}  // namespace
