// What only the SQLite file has: its permissions, and the files it refuses before writing.
#include "station/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_folder.h"

namespace {

int Mode(const std::string& path) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// Runs SQL on the file as another program would.
void Execute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
  sqlite3_free(message);
  sqlite3_close(db);
}

TEST(SqliteStore, ANewFileIsTheUsersAloneAndInWriteAheadMode) {
  TempFolder folder;
  const std::string path = folder / "station.sqlite";
  const mode_t old = umask(0);
  std::string error;
  auto store = station::OpenSqliteStore(path, true, error);
  umask(old);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(Mode(path), 0600);
  station::CounterPool pool{"p", 1, 1, std::nullopt};
  ASSERT_EQ(store->EnsureCounterPool(pool, error), station::PoolCheck::Created) << error;
  EXPECT_EQ(Mode(path + "-wal"), 0600);
}

TEST(SqliteStore, AMissingFileIsCreatedOnlyWhenAsked) {
  TempFolder folder;
  std::string error;
  EXPECT_FALSE(station::OpenSqliteStore(folder / "none.sqlite", false, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(folder.Names(), std::set<std::string>{});
}

struct RefusedCase {
  const char* name;
  std::string contents;  // SQL run on a new file, or the file's bytes when it starts with '!'
  std::string error;     // the start of the reason
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SqliteRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(SqliteRefused, TheFileIsLeftAsItWas) {
  TempFolder folder;
  const std::string path = folder / "station.sqlite";
  const RefusedCase& c = GetParam();
  if (c.contents.front() == '!') {
    WriteText(path, c.contents.substr(1));
  } else {
    Execute(path, c.contents);
  }
  const std::string before = ReadText(path);
  std::string error;
  EXPECT_FALSE(station::OpenSqliteStore(path, true, error));
  EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
  EXPECT_EQ(ReadText(path), before);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"station.sqlite"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, SqliteRefused,
    testing::Values(
        RefusedCase{"NewerSchema",
                    "CREATE TABLE schema_version (version INTEGER NOT NULL);"
                    "INSERT INTO schema_version VALUES (2);",
                    "has schema version 2, newer than this dorvane-cli knows (1)"},
        RefusedCase{"AnotherProgramsDatabase", "CREATE TABLE parts (id INTEGER);",
                    "holds no station data"},
        RefusedCase{"NotADatabase", "!serial,result\n1000,pass\n" + std::string(600, 'x'),
                    "file is not a database"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(SqliteStore, AnEmptyStoreIsUpgradedToTheCurrentSchema) {
  TempFolder folder;
  const std::string path = folder / "station.sqlite";
  std::string error;
  ASSERT_TRUE(station::OpenSqliteStore(path, true, error)) << error;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT version FROM schema_version", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), station::SQLITE_SCHEMA_VERSION);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // Opening it again changes nothing.
  ASSERT_TRUE(station::OpenSqliteStore(path, false, error)) << error;
}

}  // namespace
