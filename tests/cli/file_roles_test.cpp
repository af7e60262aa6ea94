// No file the command line writes may be the image file or the log, whatever the spelling, and
// a symbolic link counts as the file it leads to, also one that does not exist yet: such a run
// is refused before anything is sent, and every file stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

// One run that must be refused: its arguments, the links made beforehand, whether the log exists
// before the run, and the exact line expected on standard error.
struct RoleCase {
  const char* name;
  std::vector<std::string> arguments;
  // Links are made in this order with create_symlink, so a link may lead to a later link or to a
  // file that does not exist, as in ReadbackLinksThroughALinkToTheLog.
  std::vector<std::pair<std::string, std::string>> links;  // link name, where it points
  // When true, HidLog.txt is written with known text and must keep it; when false, no log exists
  // and the run must not create one.
  bool logExists;
  std::string err;  // the one line on standard error
  // Standard output stays empty except in the two cases that refuse the image file, where it
  // carries the open failure.
  std::string out = "";
};
// Lets gtest print a failing case by its name.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }

// A simulated program run of image.txt; most cases append one more option to it.
const std::vector<std::string> kProgram{"program", "--simulate", "--file", "image.txt"};

// head is taken by value, so kProgram itself is never changed: With(kProgram, {"--readback",
// "rb.txt"}) gives six arguments.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Each option is tried with other spellings (./, sub/../) and through links, including a link to a
// link. The error always names the argument as given, not where it leads. In the second-programmer
// case, image-1.txt is linked to the image and is the one the error names.
const RoleCase kRoleCases[] = {
    {"ReadbackIsTheImage", With(kProgram, {"--readback", "image.txt"}), {}, true,
     "dorvane-cli: cannot write the --readback file 'image.txt': is the image file"},
    {"ReadbackIsTheImageSpeltOtherwise", With(kProgram, {"--readback", "sub/../image.txt"}), {},
     true, "dorvane-cli: cannot write the --readback file 'sub/../image.txt': is the image file"},
    {"ReadbackLinksToTheImage", With(kProgram, {"--readback", "rb.txt"}),
     {{"rb.txt", "image.txt"}}, true,
     "dorvane-cli: cannot write the --readback file 'rb.txt': is the image file"},
    {"ReadbackIsTheLog", With(kProgram, {"--readback", "./HidLog.txt"}), {}, true,
     "dorvane-cli: cannot write the --readback file './HidLog.txt': is the log file"},
    {"ReadbackLinksToTheLog", With(kProgram, {"--readback", "rb.txt"}),
     {{"rb.txt", "HidLog.txt"}}, true,
     "dorvane-cli: cannot write the --readback file 'rb.txt': is the log file"},
    {"ReadbackLinksToTheLogNotYetWritten", With(kProgram, {"--readback", "rb.txt"}),
     {{"rb.txt", "HidLog.txt"}}, false,
     "dorvane-cli: cannot write the --readback file 'rb.txt': is the log file"},
    {"ReadbackLinksThroughALinkToTheLog", With(kProgram, {"--readback", "rb.txt"}),
     {{"rb.txt", "middle.txt"}, {"middle.txt", "HidLog.txt"}}, false,
     "dorvane-cli: cannot write the --readback file 'rb.txt': is the log file"},
    {"ReadbackIsTheChosenLog", With(kProgram, {"--log", "station.log", "--readback", "rb.txt"}),
     {{"rb.txt", "station.log"}}, false,
     "dorvane-cli: cannot write the --readback file 'rb.txt': is the log file"},
    {"DumpIsTheImage", With(kProgram, {"--sim-dump", "./image.txt"}), {}, true,
     "dorvane-cli: cannot write the --sim-dump file './image.txt': is the image file"},
    {"DumpLinksToTheImage", With(kProgram, {"--sim-dump", "d.txt"}), {{"d.txt", "image.txt"}},
     true, "dorvane-cli: cannot write the --sim-dump file 'd.txt': is the image file"},
    {"DumpLinksToTheLogNotYetWritten", With(kProgram, {"--sim-dump", "d.txt"}),
     {{"d.txt", "HidLog.txt"}}, false,
     "dorvane-cli: cannot write the --sim-dump file 'd.txt': is the log file"},
    {"DumpOfTheSecondProgrammerIsTheImage",
     {"write", "--sim-count", "2", "--file", "image-1.txt", "--sim-dump", "image.txt"},
     {{"image-1.txt", "image.txt"}}, true,
     "dorvane-cli: cannot write the --sim-dump file 'image-1.txt': is the image file"},
    {"DumpIsTheFileAReadWrites", {"read", "--simulate", "--file", "image.txt", "--sim-dump",
                                   "image.txt"}, {}, true,
     "dorvane-cli: cannot write the --sim-dump file 'image.txt': is the image file"},
    {"DumpOfEraseIsTheLog", {"erase", "--simulate", "--sim-dump", "HidLog.txt"}, {}, true,
     "dorvane-cli: cannot write the --sim-dump file 'HidLog.txt': is the log file"},
    {"ChosenLogIsTheImage", With(kProgram, {"--log", "image.txt"}), {}, false,
     "dorvane-cli: cannot use the image file 'image.txt': is the log file",
     "Fail to open input/output file!\n"},
    {"ImageLinksToTheLog", {"write", "--simulate", "--file", "i.txt"}, {{"i.txt", "HidLog.txt"}},
     true, "dorvane-cli: cannot use the image file 'i.txt': is the log file",
     "Fail to open input/output file!\n"},
};

class FileRoles : public ::testing::TestWithParam<RoleCase> {};

TEST_P(FileRoles, RefusedBeforeAnythingIsSent) {
  const RoleCase& c = GetParam();
#ifdef _WIN32
  // Only cases that make links are skipped on Windows; the others still run there.
  if (!c.links.empty()) {
    GTEST_SKIP() << "symbolic links need a privilege a Windows user seldom has";
  }
#endif
  TempFolder folder;
  const std::string image = ImageText(Pattern(), 0, 0x0F);
  const std::string log = "the log of an earlier run\n";
  WriteText(folder / "image.txt", image);
  // sub must exist so that sub/../image.txt resolves to image.txt.
  std::filesystem::create_directory(folder / "sub");
  if (c.logExists) WriteText(folder / "HidLog.txt", log);
  // The target is stored as given, relative to the link's own folder.
  for (const auto& [link, to] : c.links) std::filesystem::create_symlink(to, folder / link);
  // Taken after setup, so any file the run creates, such as a log, a dump or a file made through a
  // link, shows up as a difference.
  const std::set<std::string> before = folder.Names();

  const CliResult result = RunCli(c.arguments, folder / "");

  // Every refusal in the table exits with 5.
  EXPECT_EQ(result.status, 5);
  // Comparing the whole text means standard error holds only this one line.
  EXPECT_EQ(result.err, c.err + "\n");
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(folder.Names(), before);  // no log made, nothing written through a link
  EXPECT_EQ(ReadText(folder / "image.txt"), image);
  if (c.logExists) {
    // Only checked when the log existed beforehand; otherwise the Names comparison already shows
    // that none was made.
    EXPECT_EQ(ReadText(folder / "HidLog.txt"), log);
  }
  for (const auto& [link, to] : c.links) {
    // A write that replaced a link with a plain file would still keep the name, so this check is
    // needed beside the Names comparison.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / link)) << link;
  }
}

// The lambda names each instance after its case, so case names must be unique and valid test
// names.
INSTANTIATE_TEST_SUITE_P(CommandLine, FileRoles, ::testing::ValuesIn(kRoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Written through a link to a file that does not exist yet, the file is made where the link
// points, and the link stays a link.
TEST(FileRoles, ReadbackThroughALinkToANewFileLandsThere) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege a Windows user seldom has";
#endif
  TempFolder folder;
  WriteText(folder / "image.txt", ImageText(Pattern(), 0, 0x0F));
  // The link is made before the folder kept exists, so it dangles, and kept/rb.txt does not exist
  // before the run.
  std::filesystem::create_symlink("kept/rb.txt", folder / "rb.txt");
  std::filesystem::create_directory(folder / "kept");
  // rb.txt leads to neither the image nor the log, so this run must succeed.
  const CliResult result = RunCli(With(kProgram, {"--readback", "rb.txt"}), folder / "");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "rb.txt"));
  // The readback of 0x00-0x0F lands in the link's target, in the same text as the image.
  EXPECT_EQ(ReadText(folder / "kept/rb.txt"), ImageText(Pattern(), 0, 0x0F));
}

}  // namespace
}  // namespace cli_test
