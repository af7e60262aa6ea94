#include "files/shared_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace {

struct Sharing {
  const char* held;     // how the first holder has the file open
  const char* attempt;  // how a second one tries
  bool opens;
};

// Two holders in one process conflict just as two copies of the tool do.
TEST(SharedStreamTest, WriterIsAloneAndReadersShare) {
  const Sharing cases[] = {
      {"w", "r", false}, {"w", "w", false}, {"r", "w", false}, {"r", "r", true}};
  for (const Sharing& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " then " + c.attempt);
    TempFolder folder;
    const std::string path = folder / "image.txt";
    WriteText(path, "before\n");

    FILE* holder = OpenSharedStream(path.c_str(), c.held);
    ASSERT_NE(holder, nullptr);
    const bool holderWrites = c.held[0] == 'w';
    if (holderWrites) {
      std::fputs("held\n", holder);
      std::fflush(holder);
    }
    FILE* second = OpenSharedStream(path.c_str(), c.attempt);
    EXPECT_EQ(second != nullptr, c.opens);
    if (second != nullptr) std::fclose(second);
    std::fclose(holder);
    // A refused writer must not have cut the file it could not get.
    EXPECT_EQ(ReadText(path), holderWrites ? WrittenAsText("held\n") : "before\n");

    // Closing the holder lets a writer in.
    FILE* writer = OpenSharedStream(path.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    std::fclose(writer);
    EXPECT_EQ(ReadText(path), "");
  }
}

TEST(SharedStreamTest, RefusesWhatCannotBeOpened) {
  TempFolder folder;
  const std::string missing = folder / "missing.txt";
  const std::string inMissingFolder = folder / "nowhere/image.txt";
  const std::string directory = folder / "";
  const struct {
    const std::string& path;
    const char* mode;
  } cases[] = {{missing, "r"},  {inMissingFolder, "w"}, {directory, "w"},
               {directory, "r"}, {missing, "a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.mode);
    FILE* stream = OpenSharedStream(c.path.c_str(), c.mode);
    EXPECT_EQ(stream, nullptr);
    if (stream != nullptr) std::fclose(stream);
  }
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
