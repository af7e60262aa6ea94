// A station's files through the real dorvane-cli: its store and records never another user's
// to plant or change, --station-db a connection string only by libpq's keywords and never with
// a password on the command line, the records file no other file of the run, and files that
// are no regular ones refused at once.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "station_cli.h"

namespace station_test {
namespace {

using cli_test::CliProcess;
using cli_test::RunCli;

constexpr uid_t kOtherUser = 65534;

// A part's program with a record, run in `folder`; `extra` after the usual words.
CliResult RunPart(const StationFolder& folder, const std::vector<std::string>& extra) {
  std::vector<std::string> words{"program",   "--file",         "image.txt", "--sim-seed",
                                 "seed.txt",  "--sim-dump",     "dump.txt",  "--quiet",
                                 "--serial",  "0x7F0,4,dec",    "--serial-pool", "line",
                                 "--serial-start", "1000"};
  words.insert(words.end(), extra.begin(), extra.end());
  return RunCli(words, folder / "");
}

// The first line of `text`, empty when there is none.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// The store and the records file as another user could leave them: refused with the file, its
// owner and its mode before anything runs.
TEST(StationFiles, ThatAnotherUserCouldChangeAreRefused) {
  const struct {
    const char* name;
    const char* file;  // the records file or the store, as given
    bool store;
    mode_t mode;       // of the file, made beforehand (0: not made)
    bool link;         // the name is a link to a file of that mode
    bool sharedFolder;  // in a folder all may write, without the sticky bit
    bool otherOwner;
    std::string reason;
  } cases[] = {
      {"RecordsGroupMayWrite", "parts.csv", false, 0660, false, false, false,
       "others than its owner may write it (owner root (uid 0), mode 0660)"},
      {"RecordsOthersMayWrite", "parts.csv", false, 0646, false, false, false,
       "others than its owner may write it (owner root (uid 0), mode 0646)"},
      {"RecordsThroughALink", "parts.csv", false, 0600, true, false, false,
       "it is a symbolic link, which a station never follows"},
      {"RecordsInASharedFolder", "shared/parts.csv", false, 0, false, true, false,
       "its folder 'shared' is writable by others without the sticky bit (owner root (uid 0), "
       "mode 0777)"},
      {"RecordsOfAnotherUser", "parts.csv", false, 0600, false, false, true,
       "it belongs to another user (owner nobody (uid 65534), mode 0600)"},
      {"StoreOthersMayWrite", "station.sqlite", true, 0666, false, false, false,
       "others than its owner may write it (owner root (uid 0), mode 0666)"},
      {"StoreThroughALink", "station.sqlite", true, 0600, true, false, false,
       "it is a symbolic link, which a station never follows"},
      {"StoreInASharedFolder", "shared/station.sqlite", true, 0, false, true, false,
       "its folder 'shared' is writable by others without the sticky bit (owner root (uid 0), "
       "mode 0777)"},
      {"StoreOfAnotherUser", "station.sqlite", true, 0600, false, false, true,
       "it belongs to another user (owner nobody (uid 65534), mode 0600)"},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "the messages name root as the owner of the tests' files";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StationFolder folder;
    std::filesystem::create_directory(folder / "shared");
    if (c.sharedFolder) {
      ASSERT_EQ(::chmod((folder / "shared").c_str(), 0777), 0);
    }
    const std::string made = folder / (c.link ? "target" : c.file);
    if (c.mode != 0) {
      WriteText(made, "");
      ASSERT_EQ(::chmod(made.c_str(), c.mode), 0);
      if (c.link) std::filesystem::create_symlink("target", folder / c.file);
      if (c.otherOwner) {
        ASSERT_EQ(::chown(made.c_str(), kOtherUser, kOtherUser), 0);
      }
    }
    const CliResult result =
        RunPart(folder, {"--records", c.store ? "parts.csv" : c.file, "--station-db",
                         c.store ? c.file : "station.sqlite"});
    EXPECT_EQ(result.status, 6);
    const std::string what = c.store ? "the station database" : "the records file";
    EXPECT_EQ(FirstLine(result.err),
              "dorvane-cli: cannot use " + what + " '" + c.file + "': " + c.reason);
    EXPECT_EQ(ReadText(folder / "dump.txt"), "<missing>");  // no part was touched
    if (c.mode != 0) {
      EXPECT_EQ(ReadText(made), "");
    }
  }
}

// SQLite reads the log and index beside its file as its own: one others may write is refused.
TEST(StationFiles, ACompanionOfTheStoreOthersMayWriteIsRefused) {
  StationFolder folder;
  ASSERT_EQ(RunPart(folder, {"--station-db", "station.sqlite"}).status, 0);
  WriteText(folder / "station.sqlite-wal", "");
  ASSERT_EQ(::chmod((folder / "station.sqlite-wal").c_str(), 0666), 0);
  const CliResult result = RunPart(folder, {"--station-db", "station.sqlite"});
  EXPECT_EQ(result.status, 6);
  EXPECT_TRUE(FirstLine(result.err).starts_with(
      "dorvane-cli: cannot use the station database 'station.sqlite': 'station.sqlite-wal': "
      "others than its owner may write it (owner "))
      << result.err;
  EXPECT_NE(FirstLine(result.err).find("mode 0666)"), std::string::npos) << result.err;
}

// An entry in the spool that others may write could hand the store a part's record it never had.
TEST(StationFiles, ASpoolEntryOthersMayWriteIsNotSent) {
  StationFolder folder;
  ASSERT_EQ(RunPart(folder, {"--station-db", "station.sqlite"}).status, 0);
  const std::filesystem::path spool = folder / "home/.local/share/dorvane/spool";
  ASSERT_TRUE(std::filesystem::is_directory(spool));
  const std::filesystem::path store = std::filesystem::directory_iterator(spool)->path();
  const std::string entry = (store / "planted.entry").string();
  WriteText(entry, "dorvane spool entry 1\n");
  ASSERT_EQ(::chmod(entry.c_str(), 0646), 0);
  const CliResult result = RunPart(folder, {"--station-db", "station.sqlite"});
  EXPECT_EQ(result.status, 6);
  EXPECT_NE(result.err.find("cannot read '" + entry + "': others than its owner may write it ("),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadText(entry), "dorvane spool entry 1\n");
}

// Sticky folders such as /tmp keep others from replacing a user's file: one's own is used.
TEST(StationFiles, InAStickyFolderAreUsed) {
  StationFolder folder;
  std::filesystem::create_directory(folder / "shared");
  ASSERT_EQ(::chmod((folder / "shared").c_str(), 01777), 0);
  const CliResult result = RunPart(folder, {"--records", "shared/parts.csv", "--station-db",
                                            "shared/station.sqlite"});
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat info{};
  ASSERT_EQ(::stat((folder / "shared/parts.csv").c_str(), &info), 0);
  EXPECT_EQ(ModeText(info.st_mode & 07777), "0600");
}

// Words of libpq's keywords are a connection string, never a file named after them; a path
// holding '=' is a file.
TEST(StationDatabase, IsAConnectionStringByLibpqsKeywordsOnly) {
  StationFolder folder;
  const CliResult server = RunPart(folder, {"--station-db", "port=1 user=station"});
  EXPECT_EQ(server.status, 6);
  EXPECT_TRUE(FirstLine(server.err).starts_with(
      "dorvane-cli: cannot use the station database 'host="))
      << server.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "port=1 user=station"));

  const CliResult malformed = RunPart(folder, {"--station-db", "port=1 usr=station"});
  EXPECT_EQ(malformed.status, 2);
  EXPECT_EQ(FirstLine(malformed.err),
            "dorvane-cli: --station-db is a PostgreSQL connection string libpq cannot read: "
            "'usr' is none of libpq's connection keywords");
  EXPECT_FALSE(std::filesystem::exists(folder / "port=1 usr=station"));

  const CliResult file = RunPart(folder, {"--station-db", "x=y.sqlite"});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "x=y.sqlite"));
}

// A password on the command line shows in every user's process list: refused, pointing to the
// places for it, and never printed.
TEST(StationDatabase, RefusesAPasswordOnTheCommandLine) {
  StationFolder folder;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--station-db", "postgresql://station:S3cret@localhost/line"},
        std::vector<std::string>{"--station-db=port=1 user=station password=S3cret"},
        std::vector<std::string>{"--station-db", "postgresql://localhost/line?password=S3cret"}}) {
    SCOPED_TRACE(words.back());
    const CliResult result = RunPart(folder, words);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(FirstLine(result.err),
              "dorvane-cli: --station-db holds a password, which every user of this computer "
              "can read on a command line; put it in ~/.pgpass (or the file PGPASSFILE names), "
              "or give --station-db in a job file (--job) readable by you only");
    EXPECT_EQ(result.err.find("S3cret"), std::string::npos);
  }
  const CliResult records = RunCli({"records", "--station-db", "user=a password=S3cret"},
                                   folder / "");
  EXPECT_EQ(records.status, 2);
}

// A job file may hold the password when only its owner may read it.
TEST(StationDatabase, PasswordInAJobFileReadableByOthersIsRefused) {
  StationFolder folder;
  WriteText(folder / "line.ini",
            "operation = program\nfile = image.txt\nserial = 0x7F0,4,dec\nserial-pool = line\n"
            "serial-start = 1000\nstation-db = host=/nonexistent port=1 dbname=line "
            "password=S3cret\n");
  for (const mode_t mode : {0644, 0640, 0600}) {
    SCOPED_TRACE(ModeText(mode));
    ASSERT_EQ(::chmod((folder / "line.ini").c_str(), mode), 0);
    const CliResult result = RunCli({"--job", "line.ini", "--sim-dump", "dump.txt", "--quiet"},
                                    folder / "");
    EXPECT_EQ(result.status, 6);
    const std::string refusal = "dorvane-cli: the job file 'line.ini' holds the station "
                                "database's password and others than its owner may read it "
                                "(mode " + ModeText(mode) + "); make it readable by its owner "
                                "only (chmod 600)";
    if (mode == 0600) {
      // Used: the server is not there.
      EXPECT_NE(FirstLine(result.err), refusal);
      EXPECT_TRUE(FirstLine(result.err).starts_with(
          "dorvane-cli: cannot use the station database 'host=/nonexistent"))
          << result.err;
    } else {
      EXPECT_EQ(FirstLine(result.err), refusal);
    }
    EXPECT_EQ(result.err.find("S3cret"), std::string::npos);
    EXPECT_EQ(result.out.find("S3cret"), std::string::npos);
  }
}

// The records file is appended to: never a file the run also writes or reads, links included.
TEST(RecordsFile, IsNoOtherFileOfTheRun) {
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::string records;
    const char* role;
  } cases[] = {
      {"Log", {"--log", "run.csv"}, "run.csv", "the log file"},
      {"LinkToTheDefaultLog", {}, "default-log.csv", "the log file"},
      {"Image", {"--file", "image.csv"}, "image.csv", "the image file"},
      {"Dump", {"--sim-dump", "dump.csv"}, "./dump.csv", "the --sim-dump file"},
      {"Readback", {"--readback", "rb.csv"}, "rb.csv", "the --readback file"},
      {"Job", {"--job", "job.csv"}, "job.csv", "the job file"},
      {"List", {"--serial-list", "list.csv"}, "list.csv", "the --serial-list file"},
      {"Store", {"--station-db", "parts.csv"}, "parts.csv", "the station database"},
      {"LinkToTheLog", {"--log", "run.csv"}, "link.csv", "the log file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StationFolder folder;
    WriteText(folder / "image.csv", ImageText(kImage, 0x100, 0x10F));
    WriteText(folder / "job.csv", "loop = false\n");
    WriteText(folder / "list.csv", "\"AB\"\n");
    WriteText(folder / "run.csv", "an earlier log\n");
    std::filesystem::create_symlink("run.csv", folder / "link.csv");
    std::filesystem::create_symlink("HidLog.txt", folder / "default-log.csv");
    std::vector<std::string> words{"program", "--simulate", "--file", "image.txt",
                                   "--serial", "0x7F0,2,bytes", "--serial-pool", "line",
                                   "--quiet"};
    if (std::string(c.name) != "List") words.insert(words.end(), {"--serial-start", "1"});
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.insert(words.end(), {"--records", c.records});
    if (std::string(c.name) != "Store") words.insert(words.end(), {"--station-db", "s.sqlite"});
    const CliResult result = RunCli(words, folder / "");
    EXPECT_EQ(result.status, 5) << result.err;
    EXPECT_EQ(result.err, "dorvane-cli: cannot write the records file '" + c.records +
                              "': is " + c.role + "\n");
    EXPECT_EQ(ReadText(folder / "run.csv"), "an earlier log\n");
    EXPECT_EQ(ReadText(folder / "image.csv"), ImageText(kImage, 0x100, 0x10F));
    EXPECT_FALSE(std::filesystem::exists(folder / "s.sqlite"));  // nothing ran
  }
}

// A station is refused as a whole, not part after part.
TEST(RecordsFile, ThatIsAnotherFileRefusesAStationBeforeItStarts) {
  StationFolder folder;
  WriteText(folder / "image.csv", ImageText(kImage, 0x100, 0x10F));
  const CliResult result =
      RunCli({"program", "--file", "image.csv", "--loop", "--count", "2", "--sim-count", "2",
              "--sim-parts", "1", "--serial", "0x7F0,4,dec", "--serial-pool", "line",
              "--serial-start", "1", "--station-db", "s.sqlite", "--records", "image.csv"},
             folder / "");
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.err, "dorvane-cli: cannot write the records file 'image.csv': is the image "
                        "file\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(folder / "s.sqlite"));
  EXPECT_EQ(ReadText(folder / "image.csv"), ImageText(kImage, 0x100, 0x10F));
}

TEST(ReadbackFile, IsNoDump) {
  StationFolder folder;
  const CliResult result = RunCli({"program", "--simulate", "--file", "image.txt", "--readback",
                                   "rb.txt", "--sim-dump", "./rb.txt", "--quiet"},
                                  folder / "");
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.err,
            "dorvane-cli: cannot write the --readback file 'rb.txt': is the --sim-dump file\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "rb.txt"));
}

// A FIFO or a device is refused at once with the reason, never waited on or read for ever.
TEST(StationFiles, ThatAreNoRegularFilesAreRefusedAtOnce) {
  StationFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo.csv").c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "lists");
  const struct {
    const char* name;
    std::vector<std::string> words;
    int status;
    std::string err;
  } cases[] = {
      {"RecordsFifo", {"--records", "fifo.csv"}, 5,
       "dorvane-cli: cannot write the records file 'fifo.csv': is not a regular file"},
      {"JobFifo", {"--job", "fifo.csv"}, 2,
       "dorvane-cli: cannot read the job file 'fifo.csv': is not a regular file"},
      {"ListFifo", {"--serial-list", "fifo.csv"}, 2,
       "dorvane-cli: --serial-list: fifo.csv: is not a regular file"},
      {"ListDevice", {"--serial-list", "/dev/zero"}, 2,
       "dorvane-cli: --serial-list: /dev/zero: is not a regular file"},
      {"ListFolder", {"--serial-list", "lists"}, 2,
       "dorvane-cli: --serial-list: lists: is a folder, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words{"program", "--simulate", "--file", "image.txt", "--serial",
                                   "0x7F0,2,bytes", "--serial-pool", "line", "--quiet",
                                   "--station-db", "s.sqlite"};
    if (std::string(c.words.front()) != "--serial-list") {
      words.insert(words.end(), {"--serial-start", "1"});
    }
    words.insert(words.end(), c.words.begin(), c.words.end());
    // The time limit only keeps a hang from holding the suite.
    CliProcess process(words, folder / "", false, {"/usr/bin/timeout", "-s", "KILL", "30"});
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(FirstLine(result.err), c.err);
  }
}

}  // namespace
}  // namespace station_test
