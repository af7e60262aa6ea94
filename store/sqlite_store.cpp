#include "store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>

#include "store/wide_text_win32.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "files/station_file.h"
#include "station/record_format.h"
#include "store/serial_list.h"
#include "store/sql_store.h"

namespace station {
namespace {

// Another process of the station may hold the write lock for a pass's commit; waiting this
// long is far beyond any commit.
constexpr int kBusyTimeoutMs = 15000;

// Each step takes the schema from the version before it to its own; a new version adds one.
const char* const kUpgradeSteps[] = {
    // 1: pools, the numbers drawn from them, and the records.
    "CREATE TABLE pools ("
    "  name TEXT PRIMARY KEY,"
    "  start_number INTEGER NOT NULL,"
    "  step INTEGER NOT NULL,"
    "  end_number INTEGER,"
    "  next_number INTEGER);"  // NULL: exhausted
    "CREATE TABLE serials ("
    "  pool TEXT NOT NULL REFERENCES pools(name),"
    "  number INTEGER NOT NULL,"
    "  state TEXT NOT NULL CHECK (state IN ('pending', 'used', 'free', 'retired')),"
    "  host TEXT NOT NULL, boot TEXT NOT NULL, pid INTEGER NOT NULL, pid_start INTEGER NOT NULL,"
    "  station TEXT NOT NULL, operator TEXT NOT NULL, programmer TEXT NOT NULL,"
    "  operation TEXT NOT NULL,"
    "  changed TEXT NOT NULL,"
    "  PRIMARY KEY (pool, number));"
    "CREATE INDEX serials_state ON serials(state, pool, number);"
    "CREATE TABLE records ("
    "  id INTEGER PRIMARY KEY,"
    "  time TEXT NOT NULL, station TEXT NOT NULL, operator TEXT NOT NULL,"
    "  programmer TEXT NOT NULL, port TEXT NOT NULL, operation TEXT NOT NULL,"
    "  image TEXT NOT NULL, image_crc INTEGER, range_first INTEGER, range_last INTEGER,"
    "  pool TEXT NOT NULL, value TEXT NOT NULL, result TEXT NOT NULL, reason TEXT NOT NULL,"
    "  first_mismatch INTEGER, mismatches INTEGER NOT NULL, duration_ms INTEGER NOT NULL,"
    "  version TEXT NOT NULL);"
    "CREATE INDEX records_time ON records(time);",
    // 2: list pools: a pool's kind and list, and the list's values by position.
    "ALTER TABLE pools ADD COLUMN kind TEXT NOT NULL DEFAULT 'counter' "
    "  CHECK (kind IN ('counter', 'list'));"
    "ALTER TABLE pools ADD COLUMN list_crc INTEGER;"
    "ALTER TABLE pools ADD COLUMN list_count INTEGER;"
    "CREATE TABLE list_values ("
    "  pool TEXT NOT NULL REFERENCES pools(name),"
    "  position INTEGER NOT NULL,"
    "  value TEXT NOT NULL,"  // upper-case hexadecimal pairs
    "  PRIMARY KEY (pool, position));",
    // 3: what a line's systems read of each part (when it ended, its job, the part's CRC, the
    // outcome and its words, its log, every value), and the shift's counts per station and job.
    "ALTER TABLE records ADD COLUMN ended TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN job TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN job_sha256 TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN part_crc INTEGER;"
    "ALTER TABLE records ADD COLUMN outcome TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN outcome_text TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN log_file TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN fields TEXT NOT NULL DEFAULT '';"
    "UPDATE records SET outcome = result WHERE result IN ('pass', 'stopped');"
    "CREATE TABLE shift ("
    "  id INTEGER PRIMARY KEY,"
    "  station TEXT NOT NULL, job TEXT NOT NULL,"
    "  started TEXT NOT NULL,"
    "  passed INTEGER NOT NULL DEFAULT 0, failed INTEGER NOT NULL DEFAULT 0,"
    "  stopped INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX shift_station_job ON shift(station, job, id);",
};
static_assert(std::size(kUpgradeSteps) == SQLITE_SCHEMA_VERSION);

void Bind(sqlite3_stmt* statement, int index, const SqlValue& value) {
  switch (value.kind) {
    case SqlValue::Kind::Text:
      sqlite3_bind_text(statement, index, value.text.c_str(), static_cast<int>(value.text.size()),
                        SQLITE_TRANSIENT);
      break;
    case SqlValue::Kind::Number:
      sqlite3_bind_int64(statement, index, value.number);
      break;
    case SqlValue::Kind::Null:
      sqlite3_bind_null(statement, index);
      break;
  }
}

SqlValue Column(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return SqlValue::Of(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    default: {
      const unsigned char* text = sqlite3_column_text(statement, column);
      if (text == nullptr) return SqlValue::Of(std::string());
      return SqlValue::Of(std::string(reinterpret_cast<const char*>(text),
                                      static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
  }
}

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  // {now} is the station's own clock, a value like any other.
  SqlRows Run(const std::string& sql, const SqlValues& values) override {
    std::vector<SqlValue> bound;
    std::size_t next = 0;
    const std::string text = EngineStatement(
        sql,
        [&](std::string& out) {
          out += '?';
          bound.push_back(next < values.All().size() ? values.All()[next++] : SqlValue());
        },
        [&](std::string& out) {
          out += '?';
          bound.push_back(SqlValue::Of(UtcNow()));
        });
    SqlRows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) return rows;
    for (std::size_t i = 0; i < bound.size(); ++i) Bind(statement, static_cast<int>(i) + 1, bound[i]);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<SqlValue>& row = rows.rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(statement); ++c) row.push_back(Column(statement, c));
    }
    rows.ok = step == SQLITE_DONE;
    if (rows.ok) rows.changed = sqlite3_changes(db_);
    // The statement's error stays the connection's after it is finalized.
    sqlite3_finalize(statement);
    return rows;
  }

  bool InTransaction() const override { return !sqlite3_get_autocommit(db_); }
  std::string LastError() const override { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
};

class SqliteStore final : public SqlStore {
 public:
  explicit SqliteStore(sqlite3* db) : SqlStore(std::make_unique<SqliteConnection>(db)), db_(db) {}

  bool Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  std::string LastError() { return Sql().LastError(); }

  // The schema's version; 0 for a new, empty file; -1 for a file that is not a station's store
  // or cannot be read.
  int SchemaVersion(std::string& error) override {
    const SqlRows tables = Run("SELECT count(*), sum(name = 'schema_version') FROM sqlite_master "
                               "WHERE type = 'table'");
    if (!tables.ok || tables.Count() != 1) {
      error = LastError();
      return -1;
    }
    if (tables.Int(0, 0) == 0) return 0;
    if (tables.Int(0, 1) == 0) {
      error = "holds no station data (no schema_version table)";
      return -1;
    }
    const SqlRows version = Run("SELECT max(version) FROM schema_version");
    if (!version.ok || version.Count() != 1) {
      error = LastError();
      return -1;
    }
    return static_cast<int>(version.Int(0, 0));
  }

  bool Upgrade(std::string& error) {
    return UpgradeSchema(SQLITE_SCHEMA_VERSION, kUpgradeSteps, error);
  }

 private:
  // A write transaction takes the lock at once, so two processes never both wait to upgrade;
  // it holds the whole file, every row and the schema.
  const char* BeginStatement() const override { return "BEGIN IMMEDIATE"; }
  const char* RowLock() const override { return ""; }
  bool LockSchema() override { return true; }
  bool LockShift(const std::string&, const std::string&) override { return true; }
  bool RunScript(const char* sql) override { return Execute(sql); }
  const char* VersionTable() const override {
    return "CREATE TABLE schema_version (version INTEGER NOT NULL);"
           "INSERT INTO schema_version VALUES (0);";
  }

  PoolCheck InsertPool(const std::string& name, const std::string& insert,
                       const SqlValues& values, std::string& error) override {
    const SqlRows stored = Run("SELECT 1 FROM pools WHERE name = ?", SqlValues().Add(name));
    if (!stored.ok) {
      error = LastError();
      Rollback();
      return PoolCheck::Failed;
    }
    if (stored.Count() > 0) return PoolCheck::Same;
    if (!Run(insert, values).ok) return Failed(error), PoolCheck::Failed;
    return PoolCheck::Created;
  }

  // One statement, prepared once, for every value.
  bool InsertListValues(const std::string& name,
                        const std::vector<std::vector<std::uint8_t>>& values) override {
    sqlite3_stmt* insert = nullptr;
    bool done = sqlite3_prepare_v2(db_, "INSERT INTO list_values (pool, position, value) "
                                        "VALUES (?, ?, ?)",
                                   -1, &insert, nullptr) == SQLITE_OK;
    for (std::size_t position = 0; done && position < values.size(); ++position) {
      sqlite3_reset(insert);
      Bind(insert, 1, SqlValue::Of(name));
      Bind(insert, 2, SqlValue::Of(static_cast<std::int64_t>(position)));
      Bind(insert, 3, SqlValue::Of(StoredListText(values[position])));
      done = sqlite3_step(insert) == SQLITE_DONE;
    }
    sqlite3_finalize(insert);
    return done;
  }

  const char* LeaseStart() const override {
    return "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ? || ' seconds')";
  }
  SqlValue LeaseValue(std::int64_t seconds) const override {
    return SqlValue::Of(std::to_string(-seconds));
  }

  const char* PoolNames() const override {
    return "SELECT name FROM pools WHERE ? IS NULL OR name = ? ORDER BY name";
  }

  // Most starts find nothing pending and take no write lock.
  bool MayHaveAbandoned(const std::string& host, const Running& running,
                        std::string& error) override {
    return !Pending(host, running, error).empty();
  }

  sqlite3* db_;
};

// The file, readable by its user only, when it does not exist yet.
#ifdef SQLITE_OPEN_NOFOLLOW
constexpr int kNoFollow = SQLITE_OPEN_NOFOLLOW;
#else
constexpr int kNoFollow = 0;  // before SQLite 3.31: the check before opening stands alone
#endif

#ifdef _WIN32
// Windows' files carry ACLs, which the folder's give; the name is UTF-8, as SQLite takes it.
int OpenNewFile(const std::string& path) {
  return ::_wopen(WideText(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}
#else
int OpenNewFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
#endif

bool CreateFile(const std::string& path, std::string& error) {
  const int fd = OpenNewFile(path);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return true;
  error = std::strerror(errno);
  return false;
}

// Switching a file to the write-ahead log needs it alone, and SQLite does not always wait for
// that: several stations or ports opening a new file at once would see "database is locked".
// The switch is tried again for as long as any other statement would wait.
bool UseWriteAheadLog(sqlite3* db) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    sqlite3_stmt* wal = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &wal, nullptr);
    const int step = wal == nullptr ? SQLITE_ERROR : sqlite3_step(wal);
    const bool walMode = step == SQLITE_ROW && Column(wal, 0).text == "wal";
    sqlite3_finalize(wal);
    if (step == SQLITE_ROW) return walMode;
    const bool busy = (step & 0xff) == SQLITE_BUSY || (step & 0xff) == SQLITE_LOCKED;
    if (!busy || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, bool create, std::string& error,
                                       StoreAccess access) {
  const bool readOnly = access == StoreAccess::ReadOnly;
  // SQLite opens the file itself: what it finds there is checked first, and a link planted
  // meanwhile is refused by SQLite (in a folder only its owner may change names in).
  if (std::string why = UntrustedStationFile(path); !why.empty()) {
    error = why;
    return nullptr;
  }
  // Its companions too: a log or an index another user left beside it would be read as ours.
  for (const char* companion : {"-wal", "-shm", "-journal"}) {
    if (std::string why = UntrustedStationFile(path + companion); !why.empty()) {
      error = "'" + path + companion + "': " + why;
      return nullptr;
    }
  }
  if (create && !CreateFile(path, error)) return nullptr;
  if (!create && ::access(path.c_str(), F_OK) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | kNoFollow,
                      nullptr) != SQLITE_OK) {
    error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return nullptr;
  }
  auto store = std::make_unique<SqliteStore>(db);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The version is read before anything is written, so a newer file stays as it is.
  const int version = store->SchemaVersion(error);
  if (version < 0) return nullptr;
  if (version > SQLITE_SCHEMA_VERSION) {
    error = NewerSchemaText(version, SQLITE_SCHEMA_VERSION);
    return nullptr;
  }
  if (readOnly) {
    // Opened as usual, so the last one out still removes SQLite's own files beside it; no
    // statement may write.
    if (version == SQLITE_SCHEMA_VERSION && store->Execute("PRAGMA query_only = ON")) return store;
    error = version == 0                       ? "holds no station data yet"
            : version < SQLITE_SCHEMA_VERSION ? OlderSchemaText(version, SQLITE_SCHEMA_VERSION)
                                               : store->LastError();
    return nullptr;
  }
  // Every commit reaches the disk before it returns; readers never wait for the writer.
  if (!UseWriteAheadLog(db)) {
    error = "cannot use a write-ahead log: " + store->LastError();
    return nullptr;
  }
  if (!store->Execute("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON")) {
    error = store->LastError();
    return nullptr;
  }
  if (version < SQLITE_SCHEMA_VERSION && !store->Upgrade(error)) return nullptr;
  return store;
}

}  // namespace station
