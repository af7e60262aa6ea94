// The operator's image file survives every way a read can fail or be refused: it holds the same
// bytes afterwards, and nothing waits for ever on a file that is no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_expectations.h"
#include "cli_process.h"
#include "support/temp_folder.h"

namespace cli_test {
namespace {

enum class Target {
  Plain,              // image.txt in the current folder
  UnwritableFolder,   // ro/image.txt, in a folder the tool cannot create files in
  TheLog,             // HidLog.txt, the transfer log itself
  Fifo,               // a FIFO where the image file should be
  BeyondTheLimit,     // a path longer than the dialog's box; its first 1023 characters name a file
};

struct SurvivalCase {
  const char* name;
  Target target;
  std::vector<std::string> arguments;  // --file is added
  int status;
  std::vector<std::string> out;
  std::optional<std::string> after;  // the file's text afterwards; none: as it was
};
void PrintTo(const SurvivalCase& c, std::ostream* os) { *os << c.name; }

const std::string kKeep = "# the operator's own file\n0x0000 0x01\n";

const SurvivalCase kSurvivalCases[] = {
    {"UnwritableFolderSilentProgrammerStopped", Target::UnwritableFolder,
     {"read", "--sim-silent", "--timeout", "0.3"}, 3, {}, std::nullopt},
    {"UnwritableFolderCompletedReadWritesInPlace", Target::UnwritableFolder,
     {"read", "--simulate", "--sim-fill", "5A"}, 0,
     {"Read 1024 bytes (0x000-0x3FF) into {file}"}, ImageText(Filled(0x5A), 0, 0x3FF)},
    {"NoProgrammer", Target::Plain, {"read", "--sim-unplug-after", "0"}, 4,
     {"Fail to connect USB device!"}, std::nullopt},
    {"SilentProgrammerStopped", Target::Plain, {"read", "--sim-silent", "--timeout", "0.3"}, 3,
     {}, std::nullopt},
    {"UnplugMidRead", Target::Plain, {"read", "--sim-unplug-after", "20"}, 4,
     {"USB device disconnected!"}, std::nullopt},
    {"UnplugMidWrite", Target::Plain, {"write", "--sim-unplug-after", "1"}, 4,
     {"USB device disconnected!"}, std::nullopt},
    {"ReadIntoTheLog", Target::TheLog, {"read", "--simulate"}, 5,
     {"Fail to open input/output file!"}, std::nullopt},
    {"WriteFromTheLog", Target::TheLog, {"write", "--simulate"}, 5,
     {"Fail to open input/output file!"}, std::nullopt},
    {"ReadIntoAFifo", Target::Fifo, {"read", "--simulate"}, 5,
     {"Fail to open input/output file!"}, std::nullopt},
    {"WriteFromAFifo", Target::Fifo, {"write", "--simulate"}, 5,
     {"Fail to open input/output file!"}, std::nullopt},
    {"PathBeyondTheLimit", Target::BeyondTheLimit, {"read", "--simulate"}, 2, {}, std::nullopt},
};

// The path the case gives as --file, and the file whose bytes must survive.
struct Paths {
  std::string argument;
  std::string file;
};

Paths Prepare(const SurvivalCase& c, const TempFolder& folder) {
  switch (c.target) {
    case Target::Plain:
      WriteText(folder / "image.txt", kKeep);
      return {"image.txt", folder / "image.txt"};
    case Target::UnwritableFolder: {
      std::filesystem::create_directory(folder / "ro");
      WriteText(folder / "ro/image.txt", kKeep);
      // Root may create files anywhere, so the tool then runs as an unprivileged user, who owns
      // the current folder (for the log) and the image file but not the folder it is in.
      if (geteuid() == 0) {
        EXPECT_EQ(::chown((folder / "").c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
        EXPECT_EQ(::chown((folder / "ro/image.txt").c_str(), kUnprivilegedUser, 0), 0);
      }
      EXPECT_EQ(::chmod((folder / "ro").c_str(), 0555), 0);
      return {"ro/image.txt", folder / "ro/image.txt"};
    }
    case Target::TheLog:
      WriteText(folder / "HidLog.txt", kKeep);
      return {"./HidLog.txt", folder / "HidLog.txt"};
    case Target::Fifo:
      EXPECT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
      return {"fifo", folder / "fifo"};
    case Target::BeyondTheLimit: {
      std::string deep = "";
      while (deep.size() < 1100) deep += "folder/";
      std::filesystem::create_directories(folder / deep);
      const std::string argument = deep + "image.txt";
      const std::string cut = folder / argument.substr(0, 1023);
      WriteText(cut, kKeep);
      return {argument, cut};
    }
  }
  return {};
}

class OperatorFile : public ::testing::TestWithParam<SurvivalCase> {};

TEST_P(OperatorFile, SurvivesTheOperation) {
  const SurvivalCase& c = GetParam();
  TempFolder folder;
  const Paths paths = Prepare(c, folder);
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--file", paths.argument});

  const CliResult result =
      RunCli(arguments, folder / "", c.target == Target::UnwritableFolder);

  EXPECT_EQ(result.status, c.status) << result.err;
  std::vector<std::string> out;
  for (std::string line : c.out) {
    if (const auto at = line.find("{file}"); at != std::string::npos) {
      line.replace(at, 6, paths.file);
    }
    out.push_back(line);
  }
  EXPECT_EQ(LinesBesideCrc(result.out), out);
  if (c.target == Target::Fifo) {
    EXPECT_TRUE(std::filesystem::is_fifo(paths.file));
  } else {
    EXPECT_EQ(ReadText(paths.file), c.after.value_or(kKeep));
  }
  // Nothing is left beside the file: no temporary, no stray file of the cut name.
  if (c.target == Target::UnwritableFolder) {
    EXPECT_EQ(std::filesystem::directory_iterator(folder / "ro")->path().filename(), "image.txt");
  }
  if (c.out == std::vector<std::string>{"USB device disconnected!"}) {
    const std::vector<std::string> log = SplitLines(ReadText(folder / "HidLog.txt"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "USB device disconnected");
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OperatorFile, ::testing::ValuesIn(kSurvivalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cli_test
