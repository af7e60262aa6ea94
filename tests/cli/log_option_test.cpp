// --log: the transfer log where the operator wants it, so a current folder that cannot be
// written is no obstacle, and two stations in one folder keep their traces apart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

TEST(LogOption, ACurrentFolderThatCannotBeWrittenIsNoObstacle) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "station/here");
  std::filesystem::create_directory(folder / "logs");
  WriteText(folder / "station/image.txt", ImageText(Pattern(), 0, 0x1F));
  // Root may write anywhere, so the tool then runs as an unprivileged user who owns the log's
  // folder and the image, but not the current folder.
  if (geteuid() == 0) {
    ASSERT_EQ(::chown((folder / "logs").c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
  }
  ASSERT_EQ(::chmod((folder / "station/here").c_str(), 0555), 0);
  const std::vector<std::string> program{"program", "--simulate", "--file", "../image.txt"};

  const CliResult blocked = RunCli(program, folder / "station/here", true);
  EXPECT_EQ(blocked.status, 5);
  EXPECT_EQ(blocked.out, "Fail to open log file!\n");
  EXPECT_EQ(blocked.err, "dorvane-cli: cannot write the log file 'HidLog.txt': Permission denied\n");

  std::vector<std::string> withLog = program;
  withLog.insert(withLog.end(), {"--log", folder / "logs/station-1.log"});
  const CliResult result = RunCli(withLog, folder / "station/here", true);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(WithoutCrcLines(result.out), "Program EEPROM succeeds!\n");
  const std::vector<std::string> log = SplitLines(ReadText(folder / "logs/station-1.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Start Programming EEPROM and Verifying");
  EXPECT_EQ(log.back(), "Program EEPROM succeeded");
}

TEST(LogOption, TwoStationsInOneFolderKeepTheirOwnLogs) {
  TempFolder folder;
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x1F));
  // Both run at once: the second's log is not the first's, so neither is refused.
  CliProcess first({"read", "--simulate", "--sim-report-ms", "2", "--file", "a.txt", "--log",
                    "a.log"},
                   folder / "");
  CliProcess second({"program", "--simulate", "--sim-report-ms", "2", "--file", "image.txt",
                     "--log", "b.log"},
                    folder / "");
  const CliResult a = first.Finish();
  const CliResult b = second.Finish();
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(SplitLines(ReadText(folder / "a.log")).front(), "Start Reading EEPROM");
  EXPECT_EQ(SplitLines(ReadText(folder / "b.log")).front(), "Start Programming EEPROM and Verifying");
  EXPECT_FALSE(std::filesystem::exists(folder / "HidLog.txt"));
}

}  // namespace
}  // namespace cli_test
