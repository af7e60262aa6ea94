#include "files/image_replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "files/shared_stream.h"
#include "support/temp_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

enum class Ending { Commit, Abandon, Destroy };

struct EndingCase {
  const char* name;
  bool existed;
  Ending ending;
  const char* after;  // the target's contents afterwards, or nullptr when there is no target
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class ImageFileReplacementEndingTest : public testing::TestWithParam<EndingCase> {};

TEST_P(ImageFileReplacementEndingTest, TargetHoldsOldOrNewContentsAndNothingElseRemains) {
  const EndingCase& c = GetParam();
  TempFolder folder;
  const std::string target = folder / "image.txt";
  if (c.existed) WriteText(target, "old\n");
  {
    ImageFileReplacement replacement;
    ASSERT_TRUE(replacement.Open(target));
    ASSERT_NE(replacement.Stream(), nullptr);
    EXPECT_FALSE(replacement.WritesInPlace());
    std::fputs("new\n", replacement.Stream());

    // While open the target is held and still has its old contents (Windows lets nobody look);
    // one that was not there is not made before the commit, so nothing is left of it should
    // the process end meanwhile.
    EXPECT_EQ(OpenSharedStream(target.c_str(), "r"), nullptr);
#ifndef _WIN32
    EXPECT_EQ(ReadText(target), c.existed ? "old\n" : "<missing>");
#endif

    if (c.ending == Ending::Commit) {
      EXPECT_TRUE(replacement.Commit());
    } else if (c.ending == Ending::Abandon) {
      replacement.Abandon();
    }
  }

  if (c.after == nullptr) {
    EXPECT_TRUE(folder.Names().empty());
    return;
  }
  EXPECT_EQ(folder.Names(), std::set<std::string>{"image.txt"});
  // Released: a reader gets in and sees the expected contents.
  FILE* reader = OpenSharedStream(target.c_str(), "r");
  ASSERT_NE(reader, nullptr);
  char line[16] = {};
  EXPECT_NE(std::fgets(line, sizeof line, reader), nullptr);
  std::fclose(reader);
  EXPECT_STREQ(line, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ImageFileReplacementEndingTest,
    testing::Values(EndingCase{"CommitOverOld", true, Ending::Commit, "new\n"},
                    EndingCase{"AbandonKeepsOld", true, Ending::Abandon, "old\n"},
                    EndingCase{"DestroyKeepsOld", true, Ending::Destroy, "old\n"},
                    EndingCase{"CommitCreates", false, Ending::Commit, "new\n"},
                    EndingCase{"AbandonLeavesNoFile", false, Ending::Abandon, nullptr},
                    EndingCase{"DestroyLeavesNoFile", false, Ending::Destroy, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFileReplacementTest, RefusedWhereWritingTheTargetWould) {
  TempFolder folder;
  const std::string target = folder / "image.txt";
  fs::create_directory(folder / "folder");

  for (const char* mode : {"w", "r"}) {
    SCOPED_TRACE(std::string("held with ") + mode);
    WriteText(target, "old\n");
    FILE* holder = OpenSharedStream(target.c_str(), mode);
    ASSERT_NE(holder, nullptr);
    if (mode[0] == 'w') std::fputs("held\n", holder);
    std::fflush(holder);
    ImageFileReplacement replacement;
    EXPECT_FALSE(replacement.Open(target));
    EXPECT_EQ(replacement.Stream(), nullptr);
    std::fclose(holder);
    EXPECT_EQ(ReadText(target), mode[0] == 'w' ? WrittenAsText("held\n") : "old\n");
  }
  for (const std::string& path : {folder / "nowhere/image.txt", folder / "folder"}) {
    SCOPED_TRACE(path);
    ImageFileReplacement replacement;
    EXPECT_FALSE(replacement.Open(path));
  }
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"folder", "image.txt"}));
  EXPECT_TRUE(fs::is_empty(folder / "folder"));
}

#ifndef _WIN32

// Windows cannot take away the temporary file while the stream holds it.
TEST(ImageFileReplacementTest, FailedCommitKeepsTheOldContents) {
  TempFolder folder;
  const std::string target = folder / "image.txt";
  WriteText(target, "old\n");
  ImageFileReplacement replacement;
  ASSERT_TRUE(replacement.Open(target));
  std::fputs("new\n", replacement.Stream());
  // Take the temporary file away so the final rename has nothing to move.
  for (const std::string& name : folder.Names()) {
    if (name != "image.txt") fs::remove(folder / name);
  }
  EXPECT_FALSE(replacement.Commit());
  EXPECT_EQ(ReadText(target), "old\n");
  EXPECT_EQ(folder.Names(), std::set<std::string>{"image.txt"});
}

TEST(ImageFileReplacementTest, KeepsPermissionBitsAndLinks) {
  TempFolder folder;
  const std::string target = folder / "image.txt";
  const std::string link = folder / "link.txt";
  WriteText(target, "old\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  fs::create_symlink("image.txt", link);

  ImageFileReplacement replacement;
  ASSERT_TRUE(replacement.Open(link));
  std::fputs("new\n", replacement.Stream());
  ASSERT_TRUE(replacement.Commit());

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadText(target), "new\n");
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"image.txt", "link.txt"}));
}

// Only a regular file is an image file: a FIFO would block the open (without a reader) or take
// the contents away (with one), and a device never holds them. Each is refused at once.
TEST(ImageFileReplacementTest, RefusesWhatIsNoRegularFile) {
  TempFolder folder;
  const std::string pipe = folder / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const bool withReader : {false, true}) {
    SCOPED_TRACE(withReader ? "FIFO with a reader" : "FIFO without a reader");
    const int reader = withReader ? ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ImageFileReplacement replacement;
    EXPECT_FALSE(replacement.Open(pipe));
    if (reader >= 0) ::close(reader);
  }
  ImageFileReplacement replacement;
  EXPECT_FALSE(replacement.Open("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(folder.Names(), std::set<std::string>{"pipe"});
}

// A new file only: an existing name (a dangling link too) is refused, and a file that takes the
// name while the new one is written is left alone; nothing else remains.
TEST(ImageFileReplacementTest, OpenNewNeverReplacesAFile) {
  TempFolder folder;
  const std::string target = folder / "backup.hex";
  fs::create_symlink("nowhere.hex", folder / "link.hex");
  WriteText(folder / "taken.hex", "theirs\n");
  ImageFileReplacement replacement;
  EXPECT_FALSE(replacement.OpenNew(folder / "taken.hex", true));
  EXPECT_EQ(replacement.Error(), EEXIST);
  EXPECT_FALSE(replacement.OpenNew(folder / "link.hex", true));
  EXPECT_EQ(replacement.Error(), EEXIST);

  ASSERT_TRUE(replacement.OpenNew(target, true));
  std::fputs("ours\n", replacement.Stream());
  WriteText(target, "theirs\n");
  EXPECT_FALSE(replacement.Commit());
  EXPECT_EQ(replacement.Error(), EEXIST);
  EXPECT_EQ(ReadText(target), "theirs\n");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"backup.hex", "link.hex", "taken.hex"}));

  // Readable by its user only, whatever the umask allows.
  const std::string fresh = folder / "fresh.hex";
  ASSERT_TRUE(replacement.OpenNew(fresh, true));
  std::fputs("ours\n", replacement.Stream());
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(ReadText(fresh), "ours\n");
  struct stat status {};
  ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

#endif

}  // namespace
