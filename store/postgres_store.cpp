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
#include "store/sql_store.h"

namespace station {
namespace {

// The schema's lock: any fixed number; it only has to be the same in every station.
constexpr const char* kSchemaLockKey = "7301124024";

// The shifts' locks, apart from the schema's: any fixed number, the same in every station.
constexpr std::int64_t kShiftLockKey = 73011240;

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
    // 3: what a line's systems read of each part (when it ended, its job, the part's CRC, the
    // outcome and its words, its log, every value), and the shift's counts per station and job.
    "ALTER TABLE records ADD COLUMN IF NOT EXISTS ended TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN IF NOT EXISTS job TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN IF NOT EXISTS job_sha256 TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN IF NOT EXISTS part_crc BIGINT;"
    "ALTER TABLE records ADD COLUMN IF NOT EXISTS outcome TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN IF NOT EXISTS outcome_text TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN IF NOT EXISTS log_file TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE records ADD COLUMN IF NOT EXISTS fields TEXT NOT NULL DEFAULT '';"
    "UPDATE records SET outcome = result WHERE result IN ('pass', 'stopped');"
    "CREATE TABLE IF NOT EXISTS shift ("
    "  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  station TEXT NOT NULL, job TEXT NOT NULL,"
    "  started TEXT NOT NULL,"
    "  passed BIGINT NOT NULL DEFAULT 0, failed BIGINT NOT NULL DEFAULT 0,"
    "  stopped BIGINT NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS shift_station_job ON shift(station, job, id);",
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

// {now}: the server's clock, one clock for every station of a line; `?`: the next value, $1 on.
std::string ServerStatement(const std::string& sql) {
  int next = 0;
  return EngineStatement(
      sql, [&next](std::string& text) { text += '$' + std::to_string(++next); },
      [](std::string& text) { text += SERVER_NOW; });
}

void IgnoreNotice(void*, const char*) {}

class PostgresConnection final : public SqlConnection {
 public:
  PostgresConnection(PGconn* connection, std::vector<std::string> passwords)
      : db_(connection), passwords_(std::move(passwords)) {}
  ~PostgresConnection() override { PQfinish(db_); }

  // Every value is sent as text.
  SqlRows Run(const std::string& sql, const SqlValues& values) override {
    std::vector<std::optional<std::string>> texts;
    for (const SqlValue& value : values.All()) {
      if (value.kind == SqlValue::Kind::Text) {
        texts.emplace_back(value.text);
      } else if (value.kind == SqlValue::Kind::Number) {
        texts.emplace_back(std::to_string(value.number));
      } else {
        texts.emplace_back(std::nullopt);
      }
    }
    std::vector<const char*> pointers;
    for (const auto& text : texts) pointers.push_back(text ? text->c_str() : nullptr);
    PGresult* result = PQexecParams(db_, ServerStatement(sql).c_str(),
                                    static_cast<int>(pointers.size()), nullptr, pointers.data(),
                                    nullptr, nullptr, 0);
    SqlRows rows = RowsOf(result);
    PQclear(result);
    return rows;
  }

  // Several statements in one text, with no values in them.
  bool Execute(const char* sql) {
    PGresult* result = PQexec(db_, sql);
    const bool ok = RowsOf(result).ok;
    PQclear(result);
    return ok;
  }

  bool InTransaction() const override { return PQtransactionStatus(db_) != PQTRANS_IDLE; }

  std::string LastError() const override {
    std::string text = Trimmed(PQerrorMessage(db_));
    for (const std::string& password : passwords_) {
      for (std::size_t at; (at = text.find(password)) != std::string::npos;) {
        text.replace(at, password.size(), "********");
      }
    }
    return text;
  }
  std::string FailureText() const override {
    const std::string text = LastError();
    return text.empty() ? "the server did not answer" : text;
  }

 private:
  static SqlRows RowsOf(PGresult* result) {
    SqlRows rows;
    const ExecStatusType status = PQresultStatus(result);
    rows.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!rows.ok) return rows;
    rows.changed = std::atoi(PQcmdTuples(result));
    for (int row = 0; row < PQntuples(result); ++row) {
      std::vector<SqlValue>& values = rows.rows.emplace_back();
      for (int column = 0; column < PQnfields(result); ++column) {
        if (PQgetisnull(result, row, column) != 0) {
          values.emplace_back();
        } else {
          values.push_back(SqlValue::Of(std::string(
              PQgetvalue(result, row, column),
              static_cast<std::size_t>(PQgetlength(result, row, column)))));
        }
      }
    }
    return rows;
  }

  PGconn* db_;
  std::vector<std::string> passwords_;
};

class PostgresStore final : public SqlStore {
 public:
  PostgresStore(PGconn* connection, std::vector<std::string> passwords)
      : SqlStore(std::make_unique<PostgresConnection>(connection, std::move(passwords))) {}

  std::string LastError() { return Sql().LastError(); }

  // The schema's version; 0 for a schema without tables; -1 for one holding other tables or
  // one that cannot be read.
  int SchemaVersion(std::string& error) override {
    const SqlRows tables =
        Run("SELECT count(*), count(*) FILTER (WHERE tablename = 'schema_version') "
            "FROM pg_tables WHERE schemaname = current_schema()");
    if (!tables.ok || tables.Count() != 1) return Failed(error), -1;
    if (tables.Int(0, 0) == 0) return 0;
    if (tables.Int(0, 1) == 0) {
      error = "holds other tables but no station data (no schema_version table); use an empty "
              "database or schema";
      return -1;
    }
    const SqlRows version = Run("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!version.ok || version.Count() != 1) return Failed(error), -1;
    return static_cast<int>(version.Int(0, 0));
  }

  // Every later transaction of the session only reads: the server refuses any write.
  bool ReadOnly(std::string& error) {
    if (Run("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY").ok) return true;
    error = LastError();
    return false;
  }

  bool Upgrade(std::string& error) {
    return UpgradeSchema(POSTGRES_SCHEMA_VERSION, kUpgradeSteps, error);
  }

 private:
  PostgresConnection& Connection() { return static_cast<PostgresConnection&>(Sql()); }

  const char* BeginStatement() const override { return "BEGIN"; }
  // The rows stay locked until the commit: one reservation of a pool at a time across every
  // station, and two starts of a host retire each abandoned number once.
  const char* RowLock() const override { return " FOR UPDATE"; }
  // Held for the schema's creation or upgrade, so two stations starting on an empty database
  // do not both create it.
  bool LockSchema() override {
    return Run("SELECT pg_advisory_xact_lock(?)", SqlValues().Add(kSchemaLockKey)).ok;
  }
  // Two stations' first parts of one station and job wait for each other: one shift begins.
  bool LockShift(const std::string& station, const std::string& job) override {
    return Run("SELECT pg_advisory_xact_lock(?, hashtext(? || chr(10) || ?))",
               SqlValues().Add(kShiftLockKey).Add(station).Add(job))
        .ok;
  }
  bool RunScript(const char* sql) override { return Connection().Execute(sql); }
  const char* VersionTable() const override {
    return "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
           "INSERT INTO schema_version VALUES (0)";
  }

  // Two stations may create the same pool at once: the second one's insert does nothing.
  PoolCheck InsertPool(const std::string&, const std::string& insert, const SqlValues& values,
                       std::string& error) override {
    const SqlRows inserted = Run(insert + " ON CONFLICT (name) DO NOTHING", values);
    if (!inserted.ok) return Failed(error), PoolCheck::Failed;
    return inserted.changed == 1 ? PoolCheck::Created : PoolCheck::Same;
  }

  // Every value in one statement: the list is one array parameter.
  bool InsertListValues(const std::string& name,
                        const std::vector<std::vector<std::uint8_t>>& values) override {
    std::string array = "{";
    for (const std::vector<std::uint8_t>& value : values) {
      if (array.size() > 1) array += ',';
      array += '"' + StoredListText(value) + '"';
    }
    array += '}';
    return Run("INSERT INTO list_values (pool, position, value) "
               "SELECT ?, n - 1, v FROM unnest(?::text[]) WITH ORDINALITY AS t(v, n)",
               SqlValues().Add(name).Add(array))
        .ok;
  }

  // By the server's clock.
  const char* LeaseStart() const override {
    return "to_char((now() - make_interval(secs => ?)) AT TIME ZONE 'UTC', "
           "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
  }
  SqlValue LeaseValue(std::int64_t seconds) const override { return SqlValue::Of(seconds); }

  const char* PoolNames() const override {
    return "SELECT name FROM pools WHERE ?::text IS NULL OR name = ? ORDER BY name COLLATE \"C\"";
  }

  // A role that may only read gets here: it looks without locking anything.
  bool MayHaveAbandoned(const std::string& host, const Running&, std::string& error) override {
    const SqlRows any = Run("SELECT 1 FROM serials WHERE state = 'pending' AND host = ? LIMIT 1",
                            SqlValues().Add(host));
    if (!any.ok) return Failed(error);
    return any.Count() > 0;
  }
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
    error = NewerSchemaText(version, POSTGRES_SCHEMA_VERSION);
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
