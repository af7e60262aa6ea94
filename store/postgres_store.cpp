#include "store/postgres_store.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <regex>
#include <vector>

#include "base/hex_digit.h"
#include "station/record_fields.h"
#include "station/record_format.h"
#include "store/record_columns.h"
#include "store/serial_list.h"

namespace station {
namespace {

// Held for the schema's creation or upgrade, so two stations starting on an empty database do
// not both create it. Any fixed number; it only has to be the same in every station.
constexpr const char* kSchemaLockKey = "7301124024";

constexpr const char* kConnectTimeoutSeconds = "10";

// The server's clock as the stored times are written: one clock for every station of a line.
#define SERVER_NOW "to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"

// Each step takes the schema from the version before it to its own; a new version adds one.
const char* const kUpgradeSteps[] = {
    // 1: pools, the numbers drawn from them, and the records.
    "CREATE TABLE IF NOT EXISTS pools ("
    "  name TEXT PRIMARY KEY,"
    "  start_number BIGINT NOT NULL,"
    "  step BIGINT NOT NULL,"
    "  end_number BIGINT,"
    "  next_number BIGINT);"  // NULL: exhausted
    "CREATE TABLE IF NOT EXISTS serials ("
    "  pool TEXT NOT NULL REFERENCES pools(name),"
    "  number BIGINT NOT NULL,"
    "  state TEXT NOT NULL CHECK (state IN ('pending', 'used', 'free', 'retired')),"
    "  host TEXT NOT NULL, boot TEXT NOT NULL, pid BIGINT NOT NULL, pid_start BIGINT NOT NULL,"
    "  station TEXT NOT NULL, operator TEXT NOT NULL, programmer TEXT NOT NULL,"
    "  operation TEXT NOT NULL,"
    "  changed TEXT NOT NULL,"
    "  PRIMARY KEY (pool, number));"
    "CREATE INDEX IF NOT EXISTS serials_state ON serials(state, pool, number);"
    "CREATE TABLE IF NOT EXISTS records ("
    "  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  time TEXT NOT NULL, station TEXT NOT NULL, operator TEXT NOT NULL,"
    "  programmer TEXT NOT NULL, port TEXT NOT NULL, operation TEXT NOT NULL,"
    "  image TEXT NOT NULL, image_crc BIGINT, range_first INTEGER, range_last INTEGER,"
    "  pool TEXT NOT NULL, value TEXT NOT NULL, result TEXT NOT NULL, reason TEXT NOT NULL,"
    "  first_mismatch INTEGER, mismatches INTEGER NOT NULL, duration_ms BIGINT NOT NULL,"
    "  version TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS records_time ON records(time);",
    // 2: list pools: a pool's kind and list, and the list's values by position.
    "ALTER TABLE pools ADD COLUMN IF NOT EXISTS kind TEXT NOT NULL DEFAULT 'counter' "
    "  CHECK (kind IN ('counter', 'list'));"
    "ALTER TABLE pools ADD COLUMN IF NOT EXISTS list_crc BIGINT;"
    "ALTER TABLE pools ADD COLUMN IF NOT EXISTS list_count BIGINT;"
    "CREATE TABLE IF NOT EXISTS list_values ("
    "  pool TEXT NOT NULL REFERENCES pools(name),"
    "  position BIGINT NOT NULL,"
    "  value TEXT NOT NULL,"  // upper-case hexadecimal pairs
    "  PRIMARY KEY (pool, position));",
};
static_assert(std::size(kUpgradeSteps) == POSTGRES_SCHEMA_VERSION);

std::string Trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && base::HexDigit(text[i + 1]) >= 0 &&
        base::HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(base::HexDigit(text[i + 1]) * 16 + base::HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every spelling of the password the connection string holds: as libpq reads it, and as
// written in a URI's user part, its query or a key=value pair (also when libpq cannot read it).
std::vector<std::string> Passwords(const std::string& connection) {
  std::vector<std::string> found;
  char* message = nullptr;
  if (PQconninfoOption* options = PQconninfoParse(connection.c_str(), &message)) {
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
      if (std::string(o->keyword) == "password" && o->val != nullptr) found.push_back(o->val);
    }
    PQconninfoFree(options);
  }
  PQfreemem(message);
  if (const std::size_t scheme = connection.find("://"); scheme != std::string::npos) {
    const std::size_t at = connection.rfind('@');
    if (at != std::string::npos && at > scheme) {
      const std::string user = connection.substr(scheme + 3, at - scheme - 3);
      if (const std::size_t colon = user.find(':'); colon != std::string::npos) {
        found.push_back(user.substr(colon + 1));
      }
    }
  }
  static const std::regex pair(R"((?:^|[\s?&])password\s*=\s*('(?:[^'\\]|\\.)*'|[^\s&]*))");
  for (std::sregex_iterator it(connection.begin(), connection.end(), pair), end; it != end;
       ++it) {
    std::string value = (*it)[1];
    if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
    found.push_back(value);
  }
  std::vector<std::string> all;
  for (const std::string& password : found) {
    for (const std::string& form : {password, PercentDecoded(password)}) {
      if (!form.empty()) all.push_back(form);
    }
  }
  return all;
}

// One statement's result.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  bool Ok() const {
    const ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  int Rows() const { return PQntuples(result_); }
  int Changed() const { return std::atoi(PQcmdTuples(result_)); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<std::size_t>(PQgetlength(result_, row, column)));
  }
  std::int64_t Int(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
  }
  std::optional<std::int64_t> OptionalInt(int row, int column) const {
    if (IsNull(row, column)) return std::nullopt;
    return Int(row, column);
  }
  FieldValue Field(int row, int column, FieldKind kind) const {
    if (kind == FieldKind::Text) return FieldValue{Text(row, column), {}};
    return FieldValue{{}, OptionalInt(row, column)};
  }

 private:
  PGresult* result_;
};

// A statement's parameters, all sent as text.
class Params {
 public:
  Params& Add(const std::string& text) {
    values_.emplace_back(text);
    return *this;
  }
  Params& Add(const char* text) { return Add(std::string(text)); }
  Params& Add(std::int64_t number) { return Add(std::to_string(number)); }
  Params& Add(std::uint64_t number) { return Add(static_cast<std::int64_t>(number)); }
  Params& Add(int number) { return Add(static_cast<std::int64_t>(number)); }
  template <typename T>
  Params& Add(const std::optional<T>& value) {
    if (value) return Add(*value);
    values_.emplace_back(std::nullopt);
    return *this;
  }
  Params& Add(FieldKind kind, const FieldValue& value) {
    return kind == FieldKind::Text ? Add(value.text) : Add(value.number);
  }

  std::vector<const char*> Pointers() const {
    std::vector<const char*> pointers;
    for (const auto& value : values_) pointers.push_back(value ? value->c_str() : nullptr);
    return pointers;
  }

 private:
  std::vector<std::optional<std::string>> values_;
};

void IgnoreNotice(void*, const char*) {}

class PostgresStore final : public Store {
 public:
  PostgresStore(PGconn* connection, std::vector<std::string> passwords)
      : db_(connection), passwords_(std::move(passwords)) {}
  ~PostgresStore() override { PQfinish(db_); }

  Result Run(const char* sql, const Params& params = Params()) {
    const std::vector<const char*> values = params.Pointers();
    return Result(PQexecParams(db_, sql, static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
  }

  std::string LastError() const {
    std::string text = Trimmed(PQerrorMessage(db_));
    for (const std::string& password : passwords_) {
      for (std::size_t at; (at = text.find(password)) != std::string::npos;) {
        text.replace(at, password.size(), "********");
      }
    }
    return text;
  }

  // The schema's version; 0 for a schema without tables; -1 for one holding other tables or
  // one that cannot be read.
  int SchemaVersion(std::string& error) {
    Result tables = Run("SELECT count(*), count(*) FILTER (WHERE tablename = 'schema_version') "
                        "FROM pg_tables WHERE schemaname = current_schema()");
    if (!tables.Ok() || tables.Rows() != 1) return Failed(error), -1;
    if (tables.Int(0, 0) == 0) return 0;
    if (tables.Int(0, 1) == 0) {
      error = "holds other tables but no station data (no schema_version table); use an empty "
              "database or schema";
      return -1;
    }
    Result version = Run("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!version.Ok() || version.Rows() != 1) return Failed(error), -1;
    return static_cast<int>(version.Int(0, 0));
  }

  // Every later transaction of the session only reads: the server refuses any write.
  bool ReadOnly(std::string& error) {
    if (Run("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY").Ok()) return true;
    error = LastError();
    return false;
  }

  bool Upgrade(std::string& error) {
    if (!Begin(error)) return false;
    if (!Run("SELECT pg_advisory_xact_lock($1)", Params().Add(kSchemaLockKey)).Ok()) {
      return Failed(error);
    }
    // Another station may have created or upgraded it while this one waited.
    int version = SchemaVersion(error);
    if (version < 0) return Rollback();
    if (version > POSTGRES_SCHEMA_VERSION) {
      error = NewerSchema(version);
      return Rollback();
    }
    if (version == 0 &&
        !Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)").Ok()) {
      return Failed(error);
    }
    if (version == 0 && !Run("INSERT INTO schema_version VALUES (0)").Ok()) return Failed(error);
    for (; version < POSTGRES_SCHEMA_VERSION; ++version) {
      // Several statements in one string: PQexec, with no values in them.
      Result step(PQexec(db_, kUpgradeSteps[version]));
      if (!step.Ok()) return Failed(error);
    }
    if (!Run("UPDATE schema_version SET version = $1", Params().Add(POSTGRES_SCHEMA_VERSION))
             .Ok()) {
      return Failed(error);
    }
    return Commit(error);
  }

  static std::string NewerSchema(int version) { return NewerSchemaText(version, POSTGRES_SCHEMA_VERSION); }

  PoolCheck EnsureCounterPool(const CounterPool& pool, std::string& error) override {
    if (!Begin(error)) return PoolCheck::Failed;
    const bool empty = pool.end && pool.start > *pool.end;
    // Two stations may create the same pool at once: the second one's insert does nothing.
    Result insert = Run("INSERT INTO pools (name, start_number, step, end_number, next_number) "
                        "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (name) DO NOTHING",
                        Params().Add(pool.name).Add(pool.start).Add(pool.step).Add(pool.end).Add(
                            empty ? std::nullopt : std::optional<std::uint64_t>(pool.start)));
    if (!insert.Ok()) return Failed(error), PoolCheck::Failed;
    if (insert.Changed() == 1) return Commit(error) ? PoolCheck::Created : PoolCheck::Failed;
    CounterPool stored;
    std::optional<ListIdentity> list;
    const PoolCheck found = Find(pool.name, stored, list, error);
    Rollback();
    if (found != PoolCheck::Same) return PoolCheck::Failed;
    return stored == pool && !list ? PoolCheck::Same : PoolCheck::Different;
  }

  PoolCheck EnsureListPool(const std::string& name, const ListIdentity& list,
                           const std::vector<std::vector<std::uint8_t>>& values,
                           std::string& error) override {
    if (!Begin(error)) return PoolCheck::Failed;
    const CounterPool layout = ListPoolLayout(name, list);
    // As for a counter pool, the second of two stations creating it at once inserts nothing.
    Result insert = Run("INSERT INTO pools (name, start_number, step, end_number, next_number, "
                        "kind, list_crc, list_count) VALUES ($1, $2, $3, $4, $5, 'list', $6, $7) "
                        "ON CONFLICT (name) DO NOTHING",
                        Params().Add(name).Add(layout.start).Add(layout.step).Add(layout.end)
                            .Add(layout.start).Add(static_cast<std::int64_t>(list.crc))
                            .Add(list.count));
    if (!insert.Ok()) return Failed(error), PoolCheck::Failed;
    if (insert.Changed() == 1) {
      // Every value in one statement: the list is one array parameter.
      std::string array = "{";
      for (const std::vector<std::uint8_t>& value : values) {
        if (array.size() > 1) array += ',';
        array += '"' + StoredListText(value) + '"';
      }
      array += '}';
      if (!Run("INSERT INTO list_values (pool, position, value) "
               "SELECT $1, n - 1, v FROM unnest($2::text[]) WITH ORDINALITY AS t(v, n)",
               Params().Add(name).Add(array))
               .Ok()) {
        return Failed(error), PoolCheck::Failed;
      }
      return Commit(error) ? PoolCheck::Created : PoolCheck::Failed;
    }
    CounterPool stored;
    std::optional<ListIdentity> storedList;
    const PoolCheck found = Find(name, stored, storedList, error);
    Rollback();
    if (found != PoolCheck::Same) return PoolCheck::Failed;
    return storedList == list ? PoolCheck::Same : PoolCheck::Different;
  }

  std::optional<std::vector<std::uint8_t>> ListValue(const std::string& pool,
                                                     std::uint64_t position,
                                                     std::string& error) override {
    Result select = Run("SELECT value FROM list_values WHERE pool = $1 AND position = $2",
                        Params().Add(pool).Add(position));
    if (!select.Ok()) return Failed(error), std::nullopt;
    return ListValueOfStored(pool, position,
                             select.Rows() == 0 ? std::nullopt
                                                : std::optional<std::string>(select.Text(0, 0)),
                             error);
  }

  PoolCheck FindPool(const std::string& name, CounterPool& pool, std::optional<ListIdentity>& list,
                     std::string& error) override {
    return Find(name, pool, list, error);
  }

  std::optional<std::uint64_t> NextNumber(const std::string& pool, std::string& error) override {
    error.clear();
    Result free = Run("SELECT min(number) FROM serials WHERE state = 'free' AND pool = $1",
                      Params().Add(pool));
    if (!free.Ok()) return Failed(error), std::nullopt;
    if (!free.IsNull(0, 0)) return static_cast<std::uint64_t>(free.Int(0, 0));
    Result next = Run("SELECT next_number FROM pools WHERE name = $1", Params().Add(pool));
    if (!next.Ok()) return Failed(error), std::nullopt;
    if (next.Rows() == 0) {
      error = "no pool named '" + pool + "'";
      return std::nullopt;
    }
    if (next.IsNull(0, 0)) return std::nullopt;
    return static_cast<std::uint64_t>(next.Int(0, 0));
  }

  std::optional<Reservation> Reserve(const std::string& pool, const Holder& holder,
                                     std::string& error) override {
    if (!Begin(error)) return std::nullopt;
    // The pool's row lock: one reservation of a pool at a time across every station; each
    // statement after it sees what the one before committed.
    Result locked = Run("SELECT start_number, step, end_number FROM pools WHERE name = $1 "
                        "FOR UPDATE",
                        Params().Add(pool));
    if (!locked.Ok()) return Failed(error), std::nullopt;
    if (locked.Rows() == 0) {
      Rollback();
      error = "no pool named '" + pool + "'";
      return std::nullopt;
    }
    std::vector<PartRecord> expired;
    if (!RetireExpired(pool, holder.process.host, expired, error)) return std::nullopt;
    const std::uint64_t step = static_cast<std::uint64_t>(locked.Int(0, 1));
    const std::optional<std::int64_t> end = locked.OptionalInt(0, 2);
    const std::optional<std::uint64_t> number = NextNumber(pool, error);
    if (!number) return Rollback(), std::nullopt;
    Result freeAgain = Run("UPDATE serials SET state = 'pending', host = $1, boot = $2, "
                           "pid = $3, pid_start = $4, station = $5, operator = $6, "
                           "programmer = $7, operation = $8, changed = " SERVER_NOW " "
                           "WHERE pool = $9 AND number = $10 AND state = 'free'",
                           HolderParams(holder).Add(pool).Add(*number));
    if (!freeAgain.Ok()) return Failed(error), std::nullopt;
    if (freeAgain.Changed() == 0) {
      Result take = Run("INSERT INTO serials (host, boot, pid, pid_start, station, operator, "
                        "programmer, operation, changed, pool, number, state) "
                        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, " SERVER_NOW ", $9, $10, "
                        "'pending')",
                        HolderParams(holder).Add(pool).Add(*number));
      // The counter moves on; past the end (or the largest number) the pool is exhausted.
      std::optional<std::uint64_t> following;
      if (POOL_MAX_NUMBER - *number >= step &&
          (!end || *number + step <= static_cast<std::uint64_t>(*end))) {
        following = *number + step;
      }
      if (!take.Ok() || !Run("UPDATE pools SET next_number = $1 WHERE name = $2",
                             Params().Add(following).Add(pool))
                             .Ok()) {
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
    Result settle = Run("UPDATE serials SET state = $1, changed = " SERVER_NOW " "
                        "WHERE pool = $2 AND number = $3 AND state = 'pending'",
                        Params().Add(SettlementName(settlement)).Add(reservation.pool)
                            .Add(reservation.number));
    if (!settle.Ok()) return Failed(error);
    if (settle.Changed() != 1) {
      Rollback();
      error = "the number " + std::to_string(reservation.number) + " of the pool '" +
              reservation.pool + "' is no longer pending";
      return false;
    }
    if (record != nullptr && !Insert(*record)) return Failed(error);
    return Commit(error);
  }

  bool AddRecord(const PartRecord& record, std::string& error) override {
    if (!Insert(record)) return Failed(error);
    return true;
  }

  bool Deliver(const std::optional<Reservation>& reservation, Settlement settlement,
               const PartRecord& record, std::string& error) override {
    if (!Begin(error)) return false;
    Result stored = Run("SELECT 1 FROM records WHERE time = $1 AND station = $2 AND "
                        "programmer = $3 AND operation = $4 AND value = $5 AND result = $6",
                        Params().Add(record.time).Add(record.station).Add(record.programmer)
                            .Add(record.operation).Add(record.value)
                            .Add(PartResultName(record.result)));
    if (!stored.Ok()) return Failed(error);
    if (stored.Rows() > 0) return Commit(error);
    // A lease may have retired it meanwhile: it stays retired, the record is added still.
    if (reservation &&
        !Run("UPDATE serials SET state = $1, changed = " SERVER_NOW " "
             "WHERE pool = $2 AND number = $3 AND state = 'pending'",
             Params().Add(SettlementName(settlement)).Add(reservation->pool)
                 .Add(reservation->number))
             .Ok()) {
      return Failed(error);
    }
    if (!Insert(record)) return Failed(error);
    return Commit(error);
  }

  int RetireAbandoned(const std::string& host,
                      const std::function<bool(const ProcessIdentity&)>& running,
                      const std::function<PartRecord(const Reservation&, const Holder&)>& recordFor,
                      std::string& error) override {
    // Most starts find nothing pending and lock nothing; a role that may only read gets here.
    Result any = Run("SELECT 1 FROM serials WHERE state = 'pending' AND host = $1 LIMIT 1",
                     Params().Add(host));
    if (!any.Ok()) return Failed(error), -1;
    if (any.Rows() == 0) return 0;
    if (!Begin(error)) return -1;
    // The rows stay locked until the commit, so two starts of this host retire each once.
    Result pending = Run("SELECT pool, number, boot, pid, pid_start, station, operator, "
                         "programmer, operation FROM serials "
                         "WHERE state = 'pending' AND host = $1 ORDER BY pool, number FOR UPDATE",
                         Params().Add(host));
    if (!pending.Ok()) return Failed(error), -1;
    int retired = 0;
    for (int row = 0; row < pending.Rows(); ++row) {
      Reservation reservation{pending.Text(row, 0),
                              static_cast<std::uint64_t>(pending.Int(row, 1))};
      Holder holder;
      holder.process = {host, pending.Text(row, 2), pending.Int(row, 3),
                        static_cast<std::uint64_t>(pending.Int(row, 4))};
      holder.station = pending.Text(row, 5);
      holder.operatorName = pending.Text(row, 6);
      holder.programmer = pending.Text(row, 7);
      holder.operation = pending.Text(row, 8);
      if (running(holder.process)) continue;
      Result retire = Run("UPDATE serials SET state = 'retired', changed = " SERVER_NOW " "
                          "WHERE pool = $1 AND number = $2 AND state = 'pending'",
                          Params().Add(reservation.pool).Add(reservation.number));
      if (!retire.Ok() || !Insert(recordFor(reservation, holder))) return Failed(error), -1;
      ++retired;
    }
    if (!Commit(error)) return -1;
    return retired;
  }

  bool Records(const std::string& since, std::vector<PartRecord>& records,
               std::string& error) override {
    const std::string sql = "SELECT " + RecordColumns() + " FROM records WHERE time >= $1 ORDER BY id";
    Result select = Run(sql.c_str(), Params().Add(since));
    if (!select.Ok()) return Failed(error);
    for (int row = 0; row < select.Rows(); ++row) {
      PartRecord r;
      int c = 0;
      for (const RecordField& field : RecordFields()) {
        SetField(field, r, select.Field(row, c++, field.kind));
      }
      records.push_back(std::move(r));
    }
    return true;
  }

  bool Pools(const std::optional<std::string>& name, std::vector<PoolSummary>& pools,
             std::string& error) override {
    Result select = Run("SELECT name FROM pools WHERE $1::text IS NULL OR name = $1 "
                        "ORDER BY name COLLATE \"C\"",
                        Params().Add(name));
    if (!select.Ok()) return Failed(error);
    for (int row = 0; row < select.Rows(); ++row) {
      const std::string pool = select.Text(row, 0);
      PoolSummary summary;
      if (Find(pool, summary.pool, summary.list, error) != PoolCheck::Same) return false;
      summary.next = NextNumber(pool, error);
      if (!error.empty()) return false;
      Result counts = Run("SELECT state, count(*) FROM serials WHERE pool = $1 GROUP BY state",
                          Params().Add(pool));
      if (!counts.Ok()) return Failed(error);
      for (int c = 0; c < counts.Rows(); ++c) {
        const std::string state = counts.Text(c, 0);
        const int count = static_cast<int>(counts.Int(c, 1));
        if (state == "used") summary.used = count;
        if (state == "free") summary.freeAgain = count;
        if (state == "retired") summary.retired = count;
        if (state == "pending") summary.pending = count;
      }
      pools.push_back(std::move(summary));
    }
    return true;
  }

 private:
  bool Begin(std::string& error) {
    if (Run("BEGIN").Ok()) return true;
    return Failed(error);
  }
  bool Commit(std::string& error) {
    if (Run("COMMIT").Ok()) return true;
    return Failed(error);
  }
  // Always false, for `return Rollback();`.
  bool Rollback() {
    if (PQtransactionStatus(db_) != PQTRANS_IDLE) Run("ROLLBACK");
    return false;
  }
  bool Failed(std::string& error) {
    error = LastError();
    if (error.empty()) error = "the server did not answer";
    return Rollback();
  }

  // The pool's pending numbers of other hosts reserved longer ago than the lease by the
  // server's clock, retired with a record each; within Reserve's transaction, under the pool's
  // lock.
  bool RetireExpired(const std::string& pool, const std::string& host,
                     std::vector<PartRecord>& records, std::string& error) {
    if (!lease_) return true;
    Result expired = Run("UPDATE serials SET state = 'retired', changed = " SERVER_NOW " "
                         "WHERE pool = $1 AND state = 'pending' AND host <> $2 AND changed < "
                         "to_char((now() - make_interval(secs => $3)) AT TIME ZONE 'UTC', "
                         "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
                         "RETURNING number, host, boot, pid, pid_start, station, operator, "
                         "programmer, operation",
                         Params().Add(pool).Add(host).Add(lease_->seconds));
    if (!expired.Ok()) return Failed(error);
    for (int row = 0; row < expired.Rows(); ++row) {
      Holder holder;
      holder.process = {expired.Text(row, 1), expired.Text(row, 2), expired.Int(row, 3),
                        static_cast<std::uint64_t>(expired.Int(row, 4))};
      holder.station = expired.Text(row, 5);
      holder.operatorName = expired.Text(row, 6);
      holder.programmer = expired.Text(row, 7);
      holder.operation = expired.Text(row, 8);
      records.push_back(lease_->recordFor(
          Reservation{pool, static_cast<std::uint64_t>(expired.Int(row, 0))}, holder));
      if (!Insert(records.back())) return Failed(error);
    }
    return true;
  }

  PoolCheck Find(const std::string& name, CounterPool& pool, std::string& error) {
    std::optional<ListIdentity> list;
    return Find(name, pool, list, error);
  }
  PoolCheck Find(const std::string& name, CounterPool& pool, std::optional<ListIdentity>& list,
                 std::string& error) {
    Result select = Run("SELECT start_number, step, end_number, kind, list_crc, list_count "
                        "FROM pools WHERE name = $1",
                        Params().Add(name));
    if (!select.Ok()) {
      error = LastError();
      return PoolCheck::Failed;
    }
    if (select.Rows() == 0) return PoolCheck::Missing;
    pool.name = name;
    pool.start = static_cast<std::uint64_t>(select.Int(0, 0));
    pool.step = static_cast<std::uint64_t>(select.Int(0, 1));
    pool.end.reset();
    if (const auto end = select.OptionalInt(0, 2)) pool.end = static_cast<std::uint64_t>(*end);
    list.reset();
    if (select.Text(0, 3) == "list") {
      list = ListIdentity{static_cast<std::uint32_t>(select.Int(0, 4)),
                               static_cast<std::uint64_t>(select.Int(0, 5))};
    }
    return PoolCheck::Same;
  }

  static Params HolderParams(const Holder& holder) {
    Params params;
    params.Add(holder.process.host).Add(holder.process.boot).Add(holder.process.pid)
        .Add(holder.process.startTime).Add(holder.station).Add(holder.operatorName)
        .Add(holder.programmer).Add(holder.operation);
    return params;
  }

  bool Insert(const PartRecord& r) {
    std::string values;
    Params params;
    int number = 0;
    for (const RecordField& field : RecordFields()) {
      ++number;
      values += (number == 1 ? "$" : ", $") + std::to_string(number);
      params.Add(field.kind, FieldValueOf(field, r));
    }
    return Run(("INSERT INTO records (" + RecordColumns() + ") VALUES (" + values + ")").c_str(),
               params)
        .Ok();
  }

  PGconn* db_;
  std::vector<std::string> passwords_;
};

// host, port, database and user as libpq resolved them (given, from PG* or defaults).
std::string ServerName(PGconn* connection) {
  if (connection == nullptr) return "(no connection)";
  const auto value = [](const char* text) {
    return text == nullptr || text[0] == '\0' ? std::string("(default)") : std::string(text);
  };
  return "host=" + value(PQhost(connection)) + " port=" + value(PQport(connection)) +
         " dbname=" + value(PQdb(connection)) + " user=" + value(PQuser(connection));
}

}  // namespace

std::string WithoutPassword(const std::string& text, const std::string& connection) {
  std::string masked = text;
  for (const std::string& password : Passwords(connection)) {
    for (std::size_t at; (at = masked.find(password)) != std::string::npos;) {
      masked.replace(at, password.size(), "********");
    }
  }
  return masked;
}

std::unique_ptr<Store> OpenPostgresStore(const std::string& connection, bool create,
                                         std::string& server, std::string& error,
                                         StoreAccess access) {
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &message);
  if (options == nullptr) {
    server = "(a connection string libpq cannot read)";
    error = message != nullptr ? WithoutPassword(Trimmed(message), connection) : "out of memory";
    PQfreemem(message);
    return nullptr;
  }
  PQconninfoFree(options);
  // A server that does not answer holds the part only so long, unless the connection string
  // or PGCONNECT_TIMEOUT says otherwise (a later keyword wins over this one).
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {kConnectTimeoutSeconds, connection.c_str(), nullptr};
  const bool own = std::getenv("PGCONNECT_TIMEOUT") == nullptr;
  PGconn* db = PQconnectdbParams(own ? keywords : keywords + 1, own ? values : values + 1, 1);
  server = ServerName(db);
  auto store = std::make_unique<PostgresStore>(db, Passwords(connection));
  if (db == nullptr || PQstatus(db) != CONNECTION_OK) {
    error = db == nullptr ? std::string("out of memory") : store->LastError();
    return nullptr;
  }
  // "already exists, skipping" and the like would land on standard error.
  PQsetNoticeProcessor(db, IgnoreNotice, nullptr);
  const bool readOnly = access == StoreAccess::ReadOnly;
  if (readOnly && !store->ReadOnly(error)) return nullptr;
  int version = store->SchemaVersion(error);
  if (version < 0) return nullptr;
  if (version > POSTGRES_SCHEMA_VERSION) {
    error = PostgresStore::NewerSchema(version);
    return nullptr;
  }
  if (readOnly && version > 0 && version < POSTGRES_SCHEMA_VERSION) {
    error = OlderSchemaText(version, POSTGRES_SCHEMA_VERSION);
    return nullptr;
  }
  if (version == 0 && !create) {
    error = "holds no station data yet";
    return nullptr;
  }
  if (version < POSTGRES_SCHEMA_VERSION && !store->Upgrade(error)) return nullptr;
  return store;
}

}  // namespace station
