// A station part's log name: its start, port, serial and verdict, made safe as a file name, and
// never one another part has taken.
#include "engine/part_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "support/temp_folder.h"

namespace {

// Each name is start-port-serial-verdict.txt. BasicUtc turns the extended timestamp into the
// compact form, dropping the fraction of a second, so both parts give the same start field.
TEST(PartLog, NamesThePartAndNeverTakesANameTwice) {
  TempFolder folder;
  const job::PartLogName sim1{folder / "", engine::BasicUtc("2026-12-17T10:30:00.123Z"), "sim-1"};
  const job::PartLogName odd{folder / "", "20261217T103000Z", "usb 1/2:3"};
  // The claims run in order in one folder, so each one sees the files made before it. The same
  // claim again gets "-2", then "-3", while another verdict is a new name. Spaces, slashes and
  // colons become underscores; dots, underscores and dashes stay.
  const struct {
    const char* what;
    const job::PartLogName& part;
    std::string serial;
    const char* verdict;
    std::string name;
  } claims[] = {
      {"a part", sim1, "1007", "FAIL", "20261217T103000Z-sim-1-1007-FAIL.txt"},
      {"the same again", sim1, "1007", "FAIL", "20261217T103000Z-sim-1-1007-FAIL-2.txt"},
      {"and a third time", sim1, "1007", "FAIL", "20261217T103000Z-sim-1-1007-FAIL-3.txt"},
      {"another verdict", sim1, "1007", "PASS", "20261217T103000Z-sim-1-1007-PASS.txt"},
      {"no serial", sim1, "", "STOP", "20261217T103000Z-sim-1---STOP.txt"},
      {"unsafe port and serial", odd, "AB:cd/ef.1_2-3", "PASS",
       "20261217T103000Z-usb_1_2_3-AB_cd_ef.1_2-3-PASS.txt"},
  };
  for (const auto& c : claims) {
    SCOPED_TRACE(c.what);
    std::string error;
    // The claim creates the file, as the regular-file check shows, and so takes the name. It
    // reports failure through error, which stays empty here.
    const std::string path = engine::ClaimPartLogName(c.part, c.serial, c.verdict, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(path, folder / c.name);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
  }
}

// MakePartLogFolder returns an empty string on success and a message otherwise. It creates a
// nested path, accepts a folder that already exists, and refuses a path that is a regular file.
TEST(PartLog, TheFolderIsMadeForItsOwnerOnly) {
  TempFolder folder;
  const std::string logs = folder / "line/logs";
  EXPECT_EQ(engine::MakePartLogFolder(logs), "");
  struct stat info{};
  ASSERT_EQ(::stat(logs.c_str(), &info), 0);
  // Masking with 07777 drops the file-type bits, leaving the permission and special bits to
  // compare.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // Made already: used as it is.
  EXPECT_EQ(engine::MakePartLogFolder(logs), "");
  WriteText(folder / "file", "x");
  EXPECT_NE(engine::MakePartLogFolder(folder / "file"), "");
}

// --log-dir wins when given; otherwise a job file puts "logs" beside it; with neither, the folder
// is the relative "logs".
TEST(PartLog, TheFolderIsLogDirsElseBesideTheJob) {
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::string folder;
  } cases[] = {
      {"neither", {}, "logs"},
      {"--log-dir", {"--log-dir", "/srv/line/parts"}, "/srv/line/parts"},
      {"a job file", {"--job", "JOB"}, "JOBDIR/logs"},
      {"a job file and --log-dir", {"--job", "JOB", "--log-dir", "mine"}, "mine"},
  };
  TempFolder folder;
  // The job file must exist for ParseCommandLine to read it.
  WriteText(folder / "board.ini", "file = image.txt\n");
  ::chmod((folder / "board.ini").c_str(), 0644);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> words = {"program", "--loop", "--simulate"};
    // The word JOB is replaced by the job file's path before parsing.
    for (const std::string& word : c.words) words.push_back(word == "JOB" ? folder / "board.ini" : word);
    const job::ParseResult parsed = job::ParseCommandLine(words);
    ASSERT_EQ(parsed.error, "");
    std::string expected = c.folder;
    // substr(7) drops "JOBDIR/", so "JOBDIR/logs" becomes folder / "logs".
    if (expected.starts_with("JOBDIR")) expected = folder / expected.substr(7);
    EXPECT_EQ(engine::PartLogFolder(parsed.options), expected);
  }
}

}  // namespace
