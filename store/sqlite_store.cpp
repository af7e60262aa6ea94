#include "store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>

#include "files/station_file.h"
#include "station/record_fields.h"
#include "station/record_format.h"
#include "store/record_columns.h"
#include "store/serial_list.h"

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
};
static_assert(std::size(kUpgradeSteps) == SQLITE_SCHEMA_VERSION);

// One prepared statement; every value goes in as a parameter.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepared() const { return statement_ != nullptr; }
  Statement& Bind(const std::string& text) {
    sqlite3_bind_text(statement_, ++index_, text.c_str(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(const char* text) { return Bind(std::string(text)); }
  Statement& Bind(std::int64_t number) {
    sqlite3_bind_int64(statement_, ++index_, number);
    return *this;
  }
  Statement& Bind(std::uint64_t number) { return Bind(static_cast<std::int64_t>(number)); }
  Statement& Bind(int number) { return Bind(static_cast<std::int64_t>(number)); }
  template <typename T>
  Statement& Bind(const std::optional<T>& value) {
    if (value) return Bind(*value);
    sqlite3_bind_null(statement_, ++index_);
    return *this;
  }
  Statement& Bind(FieldKind kind, const FieldValue& value) {
    return kind == FieldKind::Text ? Bind(value.text) : Bind(value.number);
  }

  // Ready to run again with new values.
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    index_ = 0;
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return statement_ == nullptr ? SQLITE_ERROR : sqlite3_step(statement_); }
  bool Run() { return Step() == SQLITE_DONE; }

  bool IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::optional<std::int64_t> OptionalInt(int column) const {
    if (IsNull(column)) return std::nullopt;
    return Int(column);
  }
  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  FieldValue Field(int column, FieldKind kind) const {
    if (kind == FieldKind::Text) return FieldValue{Text(column), {}};
    return FieldValue{{}, OptionalInt(column)};
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int index_ = 0;
};

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  ~SqliteStore() override { sqlite3_close_v2(db_); }

  bool Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  std::string LastError() const { return sqlite3_errmsg(db_); }

  // The schema's version; 0 for a new, empty file; -1 for a file that is not a station's store
  // or cannot be read.
  int SchemaVersion(std::string& error) {
    Statement tables(db_, "SELECT count(*), sum(name = 'schema_version') FROM sqlite_master "
                          "WHERE type = 'table'");
    if (tables.Step() != SQLITE_ROW) {
      error = LastError();
      return -1;
    }
    if (tables.Int(0) == 0) return 0;
    if (tables.Int(1) == 0) {
      error = "holds no station data (no schema_version table)";
      return -1;
    }
    Statement version(db_, "SELECT max(version) FROM schema_version");
    if (version.Step() != SQLITE_ROW) {
      error = LastError();
      return -1;
    }
    return static_cast<int>(version.Int(0));
  }

  bool Upgrade(std::string& error) {
    if (!Begin(error)) return false;
    // Another process may have upgraded it since it was read.
    int version = SchemaVersion(error);
    if (version < 0) return Rollback();
    if (version > SQLITE_SCHEMA_VERSION) {
      error = NewerSchema(version);
      return Rollback();
    }
    if (version == 0 && !Execute("CREATE TABLE schema_version (version INTEGER NOT NULL);"
                                 "INSERT INTO schema_version VALUES (0);")) {
      return Failed(error);
    }
    for (; version < SQLITE_SCHEMA_VERSION; ++version) {
      if (!Execute(kUpgradeSteps[version])) return Failed(error);
    }
    Statement set(db_, "UPDATE schema_version SET version = ?");
    if (!set.Bind(SQLITE_SCHEMA_VERSION).Run()) return Failed(error);
    return Commit(error);
  }

  static std::string NewerSchema(int version) { return NewerSchemaText(version, SQLITE_SCHEMA_VERSION); }

  PoolCheck EnsureCounterPool(const CounterPool& pool, std::string& error) override {
    if (!Begin(error)) return PoolCheck::Failed;
    CounterPool stored;
    std::optional<ListIdentity> list;
    const PoolCheck found = Find(pool.name, stored, list, error);
    if (found == PoolCheck::Failed) return Rollback(), PoolCheck::Failed;
    if (found == PoolCheck::Same) {
      Rollback();
      return stored == pool && !list ? PoolCheck::Same : PoolCheck::Different;
    }
    const bool empty = pool.end && pool.start > *pool.end;
    Statement insert(db_, "INSERT INTO pools (name, start_number, step, end_number, next_number) "
                          "VALUES (?, ?, ?, ?, ?)");
    insert.Bind(pool.name).Bind(pool.start).Bind(pool.step).Bind(pool.end);
    insert.Bind(empty ? std::nullopt : std::optional<std::uint64_t>(pool.start));
    if (!insert.Run()) return Failed(error), PoolCheck::Failed;
    return Commit(error) ? PoolCheck::Created : PoolCheck::Failed;
  }

  PoolCheck EnsureListPool(const std::string& name, const ListIdentity& list,
                           const std::vector<std::vector<std::uint8_t>>& values,
                           std::string& error) override {
    if (!Begin(error)) return PoolCheck::Failed;
    CounterPool stored;
    std::optional<ListIdentity> storedList;
    const PoolCheck found = Find(name, stored, storedList, error);
    if (found == PoolCheck::Failed) return Rollback(), PoolCheck::Failed;
    if (found == PoolCheck::Same) {
      Rollback();
      return storedList == list ? PoolCheck::Same : PoolCheck::Different;
    }
    const CounterPool layout = ListPoolLayout(name, list);
    Statement insert(db_, "INSERT INTO pools (name, start_number, step, end_number, next_number, "
                          "kind, list_crc, list_count) VALUES (?, ?, ?, ?, ?, 'list', ?, ?)");
    insert.Bind(name).Bind(layout.start).Bind(layout.step).Bind(layout.end).Bind(layout.start)
        .Bind(static_cast<std::int64_t>(list.crc)).Bind(list.count);
    if (!insert.Run()) return Failed(error), PoolCheck::Failed;
    Statement value(db_, "INSERT INTO list_values (pool, position, value) VALUES (?, ?, ?)");
    for (std::size_t position = 0; position < values.size(); ++position) {
      value.Reset();
      value.Bind(name).Bind(static_cast<std::uint64_t>(position))
          .Bind(StoredListText(values[position]));
      if (!value.Run()) return Failed(error), PoolCheck::Failed;
    }
    return Commit(error) ? PoolCheck::Created : PoolCheck::Failed;
  }

  std::optional<std::vector<std::uint8_t>> ListValue(const std::string& pool,
                                                     std::uint64_t position,
                                                     std::string& error) override {
    Statement select(db_, "SELECT value FROM list_values WHERE pool = ? AND position = ?");
    const int step = select.Bind(pool).Bind(position).Step();
    if (step == SQLITE_ROW) return ListValueOfStored(pool, position, select.Text(0), error);
    if (step == SQLITE_DONE) return ListValueOfStored(pool, position, std::nullopt, error);
    error = LastError();
    return std::nullopt;
  }

  PoolCheck FindPool(const std::string& name, CounterPool& pool, std::optional<ListIdentity>& list,
                     std::string& error) override {
    return Find(name, pool, list, error);
  }

  std::optional<std::uint64_t> NextNumber(const std::string& pool, std::string& error) override {
    error.clear();
    Statement free(db_, "SELECT min(number) FROM serials WHERE state = 'free' AND pool = ?");
    if (free.Bind(pool).Step() != SQLITE_ROW) return Failed(error), std::nullopt;
    if (!free.IsNull(0)) return static_cast<std::uint64_t>(free.Int(0));
    Statement next(db_, "SELECT next_number FROM pools WHERE name = ?");
    const int step = next.Bind(pool).Step();
    if (step == SQLITE_DONE) {
      error = "no pool named '" + pool + "'";
      return std::nullopt;
    }
    if (step != SQLITE_ROW) return Failed(error), std::nullopt;
    if (next.IsNull(0)) return std::nullopt;
    return static_cast<std::uint64_t>(next.Int(0));
  }

  std::optional<Reservation> Reserve(const std::string& pool, const Holder& holder,
                                     std::string& error) override {
    if (!Begin(error)) return std::nullopt;
    std::vector<PartRecord> expired;
    if (!RetireExpired(pool, holder.process.host, expired, error)) return Rollback(), std::nullopt;
    const std::optional<std::uint64_t> number = NextNumber(pool, error);
    if (!number) return Rollback(), std::nullopt;
    CounterPool stored;
    if (Find(pool, stored, error) != PoolCheck::Same) return Rollback(), std::nullopt;
    int drawnBefore;
    {
      Statement drawn(db_, "SELECT 1 FROM serials WHERE pool = ? AND number = ?");
      drawnBefore = drawn.Bind(pool).Bind(*number).Step();
    }
    if (drawnBefore == SQLITE_ROW) {
      Statement take(db_, "UPDATE serials SET state = 'pending', host = ?, boot = ?, pid = ?, "
                          "pid_start = ?, station = ?, operator = ?, programmer = ?, "
                          "operation = ?, changed = ? WHERE pool = ? AND number = ?");
      BindHolder(take, holder).Bind(UtcNow()).Bind(pool).Bind(*number);
      if (!take.Run()) return Failed(error), std::nullopt;
    } else {
      Statement take(db_, "INSERT INTO serials (host, boot, pid, pid_start, station, operator, "
                          "programmer, operation, changed, pool, number, state) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')");
      BindHolder(take, holder).Bind(UtcNow()).Bind(pool).Bind(*number);
      // The counter moves on; past the end (or the largest number) the pool is exhausted.
      std::optional<std::uint64_t> following;
      if (POOL_MAX_NUMBER - *number >= stored.step &&
          (!stored.end || *number + stored.step <= *stored.end)) {
        following = *number + stored.step;
      }
      Statement advance(db_, "UPDATE pools SET next_number = ? WHERE name = ?");
      if (!take.Run() || !advance.Bind(following).Bind(pool).Run()) {
        return Failed(error), std::nullopt;
      }
    }
    if (!Commit(error)) return std::nullopt;
    Tell(expired);
    return Reservation{pool, *number};
  }

  bool Settle(const Reservation& reservation, Settlement settlement, const PartRecord* record,
              std::string& error) override {
    if (!Begin(error)) return false;
    Statement settle(db_, "UPDATE serials SET state = ?, changed = ? "
                          "WHERE pool = ? AND number = ? AND state = 'pending'");
    if (!settle.Bind(SettlementName(settlement)).Bind(UtcNow()).Bind(reservation.pool)
             .Bind(reservation.number).Run()) {
      return Failed(error);
    }
    if (sqlite3_changes(db_) != 1) {
      error = "the number " + std::to_string(reservation.number) + " of the pool '" +
              reservation.pool + "' is no longer pending";
      return Rollback();
    }
    if (record != nullptr && !Insert(*record)) return Failed(error);
    return Commit(error);
  }

  bool AddRecord(const PartRecord& record, std::string& error) override {
    if (!Begin(error)) return false;
    if (!Insert(record)) return Failed(error);
    return Commit(error);
  }

  bool Deliver(const std::optional<Reservation>& reservation, Settlement settlement,
               const PartRecord& record, std::string& error) override {
    if (!Begin(error)) return false;
    Statement stored(db_, "SELECT 1 FROM records WHERE time = ? AND station = ? AND "
                          "programmer = ? AND operation = ? AND value = ? AND result = ?");
    const int found = stored.Bind(record.time).Bind(record.station).Bind(record.programmer)
                          .Bind(record.operation).Bind(record.value)
                          .Bind(PartResultName(record.result)).Step();
    if (found == SQLITE_ROW) return Commit(error);
    if (found != SQLITE_DONE) return Failed(error);
    if (reservation) {
      // A lease may have retired it meanwhile: it stays retired, the record is added still.
      Statement settle(db_, "UPDATE serials SET state = ?, changed = ? "
                            "WHERE pool = ? AND number = ? AND state = 'pending'");
      if (!settle.Bind(SettlementName(settlement)).Bind(UtcNow()).Bind(reservation->pool)
               .Bind(reservation->number).Run()) {
        return Failed(error);
      }
    }
    if (!Insert(record)) return Failed(error);
    return Commit(error);
  }

  int RetireAbandoned(const std::string& host,
                      const std::function<bool(const ProcessIdentity&)>& running,
                      const std::function<PartRecord(const Reservation&, const Holder&)>& recordFor,
                      std::string& error) override {
    // Most starts find nothing pending and take no write lock.
    if (Pending(host, running, error).empty()) return error.empty() ? 0 : -1;
    if (!Begin(error)) return -1;
    const std::vector<std::pair<Reservation, Holder>> abandoned = Pending(host, running, error);
    if (!error.empty()) return Rollback(), -1;
    for (const auto& [reservation, holder] : abandoned) {
      Statement retire(db_, "UPDATE serials SET state = 'retired', changed = ? "
                            "WHERE pool = ? AND number = ? AND state = 'pending'");
      if (!retire.Bind(UtcNow()).Bind(reservation.pool).Bind(reservation.number).Run() ||
          !Insert(recordFor(reservation, holder))) {
        return Failed(error), -1;
      }
    }
    if (!Commit(error)) return -1;
    return static_cast<int>(abandoned.size());
  }

  bool Records(const std::string& since, std::vector<PartRecord>& records,
               std::string& error) override {
    const std::string sql = "SELECT " + RecordColumns() + " FROM records WHERE time >= ? ORDER BY id";
    Statement select(db_, sql.c_str());
    select.Bind(since);
    int step;
    while ((step = select.Step()) == SQLITE_ROW) {
      PartRecord r;
      int c = 0;
      for (const RecordField& field : RecordFields()) SetField(field, r, select.Field(c++, field.kind));
      records.push_back(std::move(r));
    }
    if (step != SQLITE_DONE) return Failed(error);
    return true;
  }

  bool Pools(const std::optional<std::string>& name, std::vector<PoolSummary>& pools,
             std::string& error) override {
    Statement select(db_, "SELECT name FROM pools WHERE ? IS NULL OR name = ? ORDER BY name");
    select.Bind(name).Bind(name);
    std::vector<std::string> names;
    int step;
    while ((step = select.Step()) == SQLITE_ROW) names.push_back(select.Text(0));
    if (step != SQLITE_DONE) return Failed(error);
    for (const std::string& pool : names) {
      PoolSummary summary;
      if (Find(pool, summary.pool, summary.list, error) != PoolCheck::Same) return false;
      summary.next = NextNumber(pool, error);
      if (!error.empty()) return false;
      Statement counts(db_, "SELECT state, count(*) FROM serials WHERE pool = ? GROUP BY state");
      counts.Bind(pool);
      while ((step = counts.Step()) == SQLITE_ROW) {
        const std::string state = counts.Text(0);
        const int count = static_cast<int>(counts.Int(1));
        if (state == "used") summary.used = count;
        if (state == "free") summary.freeAgain = count;
        if (state == "retired") summary.retired = count;
        if (state == "pending") summary.pending = count;
      }
      if (step != SQLITE_DONE) return Failed(error);
      pools.push_back(std::move(summary));
    }
    return true;
  }

 private:
  // A write transaction takes the lock at once, so two processes never both wait to upgrade.
  bool Begin(std::string& error) {
    if (Execute("BEGIN IMMEDIATE")) return true;
    error = LastError();
    return false;
  }
  bool Commit(std::string& error) {
    if (Execute("COMMIT")) return true;
    return Failed(error);
  }
  // Always false, for `return Rollback();`.
  bool Rollback() {
    if (!sqlite3_get_autocommit(db_)) Execute("ROLLBACK");
    return false;
  }
  bool Failed(std::string& error) {
    error = LastError();
    return Rollback();
  }

  PoolCheck Find(const std::string& name, CounterPool& pool, std::string& error) {
    std::optional<ListIdentity> list;
    return Find(name, pool, list, error);
  }
  PoolCheck Find(const std::string& name, CounterPool& pool, std::optional<ListIdentity>& list,
                 std::string& error) {
    Statement select(db_, "SELECT start_number, step, end_number, kind, list_crc, list_count "
                          "FROM pools WHERE name = ?");
    const int step = select.Bind(name).Step();
    if (step == SQLITE_DONE) return PoolCheck::Missing;
    if (step != SQLITE_ROW) {
      error = LastError();
      return PoolCheck::Failed;
    }
    pool.name = name;
    pool.start = static_cast<std::uint64_t>(select.Int(0));
    pool.step = static_cast<std::uint64_t>(select.Int(1));
    pool.end.reset();
    if (const auto end = select.OptionalInt(2)) pool.end = static_cast<std::uint64_t>(*end);
    list.reset();
    if (select.Text(3) == "list") {
      list = ListIdentity{static_cast<std::uint32_t>(select.Int(4)),
                               static_cast<std::uint64_t>(select.Int(5))};
    }
    return PoolCheck::Same;
  }

  static Statement& BindHolder(Statement& statement, const Holder& holder) {
    return statement.Bind(holder.process.host).Bind(holder.process.boot).Bind(holder.process.pid)
        .Bind(holder.process.startTime).Bind(holder.station).Bind(holder.operatorName)
        .Bind(holder.programmer).Bind(holder.operation);
  }

  std::vector<std::pair<Reservation, Holder>> Pending(
      const std::string& host, const std::function<bool(const ProcessIdentity&)>& running,
      std::string& error) {
    Statement select(db_, "SELECT pool, number, boot, pid, pid_start, station, operator, "
                          "programmer, operation FROM serials "
                          "WHERE state = 'pending' AND host = ? ORDER BY pool, number");
    select.Bind(host);
    std::vector<std::pair<Reservation, Holder>> abandoned;
    int step;
    while ((step = select.Step()) == SQLITE_ROW) {
      Reservation reservation{select.Text(0), static_cast<std::uint64_t>(select.Int(1))};
      Holder holder;
      holder.process = {host, select.Text(2), select.Int(3),
                        static_cast<std::uint64_t>(select.Int(4))};
      holder.station = select.Text(5);
      holder.operatorName = select.Text(6);
      holder.programmer = select.Text(7);
      holder.operation = select.Text(8);
      if (!running(holder.process)) abandoned.emplace_back(std::move(reservation), std::move(holder));
    }
    if (step != SQLITE_DONE) error = LastError();
    return abandoned;
  }

  // The pool's pending numbers of other hosts reserved before the lease began, retired with a
  // record each; within the caller's transaction.
  bool RetireExpired(const std::string& pool, const std::string& host,
                     std::vector<PartRecord>& records, std::string& error) {
    if (!lease_) return true;
    Statement expired(db_, "UPDATE serials SET state = 'retired', changed = ? "
                           "WHERE pool = ? AND state = 'pending' AND host <> ? AND changed < "
                           "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ? || ' seconds') "
                           "RETURNING number, host, boot, pid, pid_start, station, operator, "
                           "programmer, operation");
    expired.Bind(UtcNow()).Bind(pool).Bind(host).Bind(std::to_string(-lease_->seconds));
    std::vector<std::pair<Reservation, Holder>> retired;
    int step;
    while ((step = expired.Step()) == SQLITE_ROW) {
      Holder holder;
      holder.process = {expired.Text(1), expired.Text(2), expired.Int(3),
                        static_cast<std::uint64_t>(expired.Int(4))};
      holder.station = expired.Text(5);
      holder.operatorName = expired.Text(6);
      holder.programmer = expired.Text(7);
      holder.operation = expired.Text(8);
      retired.emplace_back(Reservation{pool, static_cast<std::uint64_t>(expired.Int(0))},
                           std::move(holder));
    }
    if (step != SQLITE_DONE) return Failed(error);
    for (const auto& [reservation, holder] : retired) {
      records.push_back(lease_->recordFor(reservation, holder));
      if (!Insert(records.back())) return Failed(error);
    }
    return true;
  }

  bool Insert(const PartRecord& r) {
    std::string values;
    for (std::size_t i = 0; i < RecordFields().size(); ++i) values += i == 0 ? "?" : ", ?";
    const std::string sql = "INSERT INTO records (" + RecordColumns() + ") VALUES (" + values + ")";
    Statement insert(db_, sql.c_str());
    for (const RecordField& field : RecordFields()) insert.Bind(field.kind, FieldValueOf(field, r));
    return insert.Run();
  }

  sqlite3* db_;
};

// The file, readable by its user only, when it does not exist yet.
#ifdef SQLITE_OPEN_NOFOLLOW
constexpr int kNoFollow = SQLITE_OPEN_NOFOLLOW;
#else
constexpr int kNoFollow = 0;  // before SQLite 3.31: the check before opening stands alone
#endif

bool CreateFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace

namespace {

// Switching a file to the write-ahead log needs it alone, and SQLite does not always wait for
// that: several stations or ports opening a new file at once would see "database is locked".
// The switch is tried again for as long as any other statement would wait.
bool UseWriteAheadLog(sqlite3* db) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    Statement wal(db, "PRAGMA journal_mode = WAL");
    const int step = wal.Step();
    if (step == SQLITE_ROW) return wal.Text(0) == "wal";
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
    error = SqliteStore::NewerSchema(version);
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
