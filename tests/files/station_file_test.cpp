// A station's own files: never through a link, never a FIFO, never one another user could have
// planted or may change; and files read whole only when regular and not too large.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/station_file.h"
#include "files/whole_file.h"
#include "support/temp_folder.h"

namespace {

// The user a file is given to when it must be another's.
constexpr uid_t kOtherUser = 65534;

// Opens for appending writes and closes the descriptor at once; the result and the copied error
// and untrusted flag are all the tests need.
bool Opens(const std::string& path, std::string& error, bool& untrusted, bool create = false) {
  const StationFileOpen opened = OpenStationFile(path, O_WRONLY | O_APPEND, create, 0600);
  error = opened.error;
  untrusted = opened.untrusted;
  if (opened.fd >= 0) ::close(opened.fd);
  return opened.fd >= 0;
}

TEST(StationFile, IsRefusedWhenAnotherUserCouldHavePlantedOrMayChangeIt) {
  const struct {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
    bool link;
    // Only a part of the expected message; each refusal reason ends with the owner and mode.
    const char* reason;  // empty: opened
  } cases[] = {
      {"OwnerOnly", 0600, 0700, false, ""},
      {"ReadableByAll", 0644, 0755, false, ""},
      {"GroupMayWrite", 0620, 0700, false, "others than its owner may write it (owner "},
      {"OthersMayWrite", 0602, 0700, false, "others than its owner may write it (owner "},
      {"FolderAllMayWrite", 0600, 0777, false,
       "is writable by others without the sticky bit (owner "},
      {"FolderAllMayWriteWithStickyBit", 0600, 01777, false, ""},
      {"Link", 0600, 0700, true, "it is a symbolic link, which a station never follows"},
  };
  // Each case gets a fresh folder, so modes and links from one case cannot affect the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder top;
    const std::string folder = top / "station";
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/records.csv";
    WriteText(file, "");
    // Set explicitly, since the mode WriteText leaves depends on the umask.
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    std::string path = file;
    // A relative link in the same folder, so the link itself is the only thing that differs from
    // OwnerOnly.
    if (c.link) {
      path = folder + "/link.csv";
      std::filesystem::create_symlink("records.csv", path);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    std::string error;
    bool untrusted = false;
    const bool opened = Opens(path, error, untrusted);
    // Expected to be empty for a file that opens and to equal the open's error text for one that
    // is refused.
    const std::string untrustedPath = UntrustedStationFile(path);
    if (c.reason[0] == '\0') {
      EXPECT_TRUE(opened) << error;
      EXPECT_EQ(untrustedPath, "");
    } else {
      EXPECT_FALSE(opened);
      EXPECT_TRUE(untrusted);
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_EQ(untrustedPath, error);
    }
    // Whatever the mode, the owner is named with it.
    if (c.fileMode != 0600 && !opened) {
      char mode[8];
      // Four octal digits, e.g. 0620 gives "mode 0620".
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.fileMode));
      EXPECT_NE(error.find(std::string("mode ") + mode), std::string::npos) << error;
    }
  }
}

TEST(StationFile, OfAnotherUserIsRefusedAndRootsIsNot) {
  // chown to another user needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempFolder folder;
  const std::string file = folder / "station.sqlite";
  WriteText(file, "");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  std::string error;
  bool untrusted = false;
  // Before the chown the file is root's own, which is accepted.
  EXPECT_TRUE(Opens(file, error, untrusted)) << error;  // root's own
  ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_FALSE(Opens(file, error, untrusted));
  EXPECT_TRUE(untrusted);
  EXPECT_NE(error.find("it belongs to another user (owner "), std::string::npos) << error;
  // The message names the numeric uid and the mode left by the chmod above.
  EXPECT_NE(error.find("uid 65534), mode 0600"), std::string::npos) << error;
  EXPECT_EQ(UntrustedStationFile(file), error);
}

TEST(StationFile, IsMadeAnewReadableByItsUserOnlyAndNeverThroughADanglingLink) {
  TempFolder folder;
  std::string error;
  bool untrusted = false;
  const std::string fresh = folder / "parts.csv";
  ASSERT_TRUE(Opens(fresh, error, untrusted, true)) << error;
  struct stat info{};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  // Only the permission bits are compared; they must be 0600 whatever the umask.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A link to a file that does not exist yet is not made into one.
  const std::string link = folder / "link.csv";
  std::filesystem::create_symlink("target.csv", link);
  // create is set, yet the dangling link is refused and its target is never made.
  EXPECT_FALSE(Opens(link, error, untrusted, true));
  EXPECT_TRUE(untrusted);
  EXPECT_FALSE(std::filesystem::exists(folder / "target.csv"));
}

TEST(StationFile, ThatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempFolder folder;
  const std::string fifo = folder / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  bool untrusted = false;
  // With create set, a FIFO is still refused with this message rather than waited on for a reader.
  EXPECT_FALSE(Opens(fifo, error, untrusted, true));
  EXPECT_EQ(error, "is not a regular file");
  // The folder path with a trailing separator names the folder itself.
  EXPECT_FALSE(Opens(folder / "", error, untrusted, true));
  EXPECT_EQ(error, "is a folder, not a file");
}

TEST(WholeFile, IsReadOnlyWhenRegularAndWithinItsLimit) {
  TempFolder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteText(folder / "small", "four");
  // One byte over the limit passed below, so it is refused.
  WriteText(folder / "large", std::string(kMebibyte + 1, 'x'));
  const struct {
    std::string path;
    const char* error;  // empty: read
  } cases[] = {
      {folder / "small", ""},
      {fifo, "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {folder / "", "is a folder, not a file"},
      {folder / "large", "is larger than 1 MiB"},
      {folder / "missing", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text;
    std::string error;
    const bool read = ReadWholeFile(c.path, kMebibyte, text, error);
    EXPECT_EQ(read, c.error[0] == '\0');
    EXPECT_EQ(error, c.error);
    // A refused read leaves the output string empty.
    EXPECT_EQ(text, read ? "four" : "");
  }
}

}  // namespace
