/*
 * Keeps serial pools, reservations, part records and shift counts in a SQL database through a
 * SqlConnection, using hooks such as BeginStatement, RowLock and LeaseStart for the engine's own
 * statements. Writes run between Begin and Commit. Most failures go through Failed, which takes
 * the connection's failure text and rolls back. Rollback always returns false, so a method can
 * return it directly. Reserve moves a number from free, or from the pool's counter, to pending.
 * SettleAll, DeliverAll, RetireAbandoned and RetireExpired then end the pending state. Records
 * that count toward a shift go through InsertCounted, which also adds one to the station and job's
 * newest shift.
 */
#include "store/sql_store.h"

#include "station/record_fields.h"
#include "station/record_format.h"
#include "store/record_columns.h"
#include "store/serial_list.h"

namespace station {
namespace {

// Only a pending number is settled; the state check means a second settle of the same number
// changes no row, which SettleAll reports.
const char* const kSettle =
    "UPDATE serials SET state = ?, changed = {now} "
    "WHERE pool = ? AND number = ? AND state = 'pending'";

// The order HolderOf reads; HolderValues puts the host in front of these.
const char* const kHolderColumns =
    "boot, pid, pid_start, station, operator, programmer, operation";

// The host and then these seven values, the order the SET and INSERT lists in Reserve expect.
SqlValues HolderValues(const Holder& holder) {
  SqlValues values;
  values.Add(holder.process.host).Add(holder.process.boot).Add(holder.process.pid)
      .Add(holder.process.startTime).Add(holder.station).Add(holder.operatorName)
      .Add(holder.programmer).Add(holder.operation);
  return values;
}

// A holder from its row, from `column` on: boot, pid, pid_start, station, operator, programmer,
// operation.
Holder HolderOf(const SqlRows& rows, int row, int column, const std::string& host) {
  // The host comes from the caller because the columns start at boot: Pending passes the host it
  // asked for, and RetireExpired passes the row's own host column.
  Holder holder;
  holder.process = {host, rows.Text(row, column), rows.Int(row, column + 1),
                    static_cast<std::uint64_t>(rows.Int(row, column + 2))};
  holder.station = rows.Text(row, column + 3);
  holder.operatorName = rows.Text(row, column + 4);
  holder.programmer = rows.Text(row, column + 5);
  holder.operation = rows.Text(row, column + 6);
  return holder;
}

// The shift's column a part's record adds one to; none for a record the shift leaves out.
const char* ShiftColumn(const PartRecord& record) {
  switch (ShiftCountOf(record)) {
    case ShiftCount::Passed:
      return "passed";
    case ShiftCount::Failed:
      return "failed";
    case ShiftCount::Stopped:
      return "stopped";
    case ShiftCount::None:
      break;
  }
  return nullptr;
}

}  // namespace

bool SqlStore::Begin(std::string& error) {
  if (Run(BeginStatement()).ok) return true;
  return Failed(error);
}

bool SqlStore::Commit(std::string& error) {
  if (Run("COMMIT").ok) return true;
  return Failed(error);
}

// Rolls back only when a transaction is open, so it can follow a failed BEGIN or be called twice.
bool SqlStore::Rollback() {
  if (connection_->InTransaction()) Run("ROLLBACK");
  return false;
}

// The failure text is read before ROLLBACK, which could replace the engine's last error.
bool SqlStore::Failed(std::string& error) {
  error = connection_->FailureText();
  return Rollback();
}

// steps[v] takes the schema from version v to v+1: going from 1 to a known 3 runs steps[1] and
// steps[2]. Version 0 means no schema yet, so the version table is made first and then steps[0]
// runs.
bool SqlStore::UpgradeSchema(int known, const char* const* steps, std::string& error) {
  if (!Begin(error)) return false;
  if (!LockSchema()) return Failed(error);
  // Another station may have created or upgraded it since it was read.
  int version = SchemaVersion(error);
  // A negative version means SchemaVersion failed and has set `error` itself.
  if (version < 0) return Rollback();
  if (version > known) {
    error = NewerSchemaText(version, known);
    return Rollback();
  }
  if (version == 0 && !RunScript(VersionTable())) return Failed(error);
  for (; version < known; ++version) {
    if (!RunScript(steps[version])) return Failed(error);
  }
  if (!Run("UPDATE schema_version SET version = ?", SqlValues().Add(known)).ok) {
    return Failed(error);
  }
  return Commit(error);
}

PoolCheck SqlStore::EnsureCounterPool(const CounterPool& pool, std::string& error) {
  if (!Begin(error)) return PoolCheck::Failed;
  // A pool whose start is past its end, such as start 10 and end 5, is stored with a NULL
  // next_number and begins exhausted.
  const bool empty = pool.end && pool.start > *pool.end;
  const PoolCheck inserted =
      InsertPool(pool.name,
                 "INSERT INTO pools (name, start_number, step, end_number, next_number) "
                 "VALUES (?, ?, ?, ?, ?)",
                 SqlValues().Add(pool.name).Add(pool.start).Add(pool.step).Add(pool.end).Add(
                     empty ? std::nullopt : std::optional<std::uint64_t>(pool.start)),
                 error);
  // Any result other than Failed or Created means a pool of that name already exists, so it is
  // compared below.
  if (inserted == PoolCheck::Failed) return PoolCheck::Failed;
  if (inserted == PoolCheck::Created) {
    return Commit(error) ? PoolCheck::Created : PoolCheck::Failed;
  }
  CounterPool stored;
  std::optional<ListIdentity> list;
  const PoolCheck found = Find(pool.name, stored, list, error);
  // The comparison only reads, so the transaction is rolled back rather than committed.
  Rollback();
  if (found != PoolCheck::Same) return PoolCheck::Failed;
  // A list pool of the same name counts as Different even when start, step and end match.
  return stored == pool && !list ? PoolCheck::Same : PoolCheck::Different;
}

PoolCheck SqlStore::EnsureListPool(const std::string& name, const ListIdentity& list,
                                   const std::vector<std::vector<std::uint8_t>>& values,
                                   std::string& error) {
  if (!Begin(error)) return PoolCheck::Failed;
  const CounterPool layout = ListPoolLayout(name, list);
  const PoolCheck inserted =
      InsertPool(name,
                 "INSERT INTO pools (name, start_number, step, end_number, next_number, "
                 "kind, list_crc, list_count) VALUES (?, ?, ?, ?, ?, 'list', ?, ?)",
                 SqlValues().Add(name).Add(layout.start).Add(layout.step).Add(layout.end)
                     .Add(layout.start).Add(static_cast<std::int64_t>(list.crc)).Add(list.count),
                 error);
  if (inserted == PoolCheck::Failed) return PoolCheck::Failed;
  if (inserted == PoolCheck::Created) {
    // The comma runs Failed for its message and rollback, then returns Failed as the result.
    if (!InsertListValues(name, values)) return Failed(error), PoolCheck::Failed;
    return Commit(error) ? PoolCheck::Created : PoolCheck::Failed;
  }
  CounterPool stored;
  std::optional<ListIdentity> storedList;
  const PoolCheck found = Find(name, stored, storedList, error);
  Rollback();
  if (found != PoolCheck::Same) return PoolCheck::Failed;
  // Only the stored CRC and count are compared; the layout follows from them through
  // ListPoolLayout.
  return storedList == list ? PoolCheck::Same : PoolCheck::Different;
}

std::optional<std::vector<std::uint8_t>> SqlStore::ListValue(const std::string& pool,
                                                             std::uint64_t position,
                                                             std::string& error) {
  const SqlRows select = Run("SELECT value FROM list_values WHERE pool = ? AND position = ?",
                             SqlValues().Add(pool).Add(position));
  if (!select.ok) return Failed(error), std::nullopt;
  // No row gives no text, which ListValueOfStored reports as a missing position.
  return ListValueOfStored(pool, position,
                           select.Count() == 0 ? std::nullopt
                                               : std::optional<std::string>(select.Text(0, 0)),
                           error);
}

PoolCheck SqlStore::FindPool(const std::string& name, CounterPool& pool,
                             std::optional<ListIdentity>& list, std::string& error) {
  return Find(name, pool, list, error);
}

// Freed numbers are reused first, lowest first, before the counter. A NULL next_number means the
// pool is exhausted and gives nothing with `error` empty. A missing pool gives nothing with
// `error` set, so callers tell the two apart by `error`.
std::optional<std::uint64_t> SqlStore::NextNumber(const std::string& pool, std::string& error) {
  error.clear();
  const SqlRows free = Run("SELECT min(number) FROM serials WHERE state = 'free' AND pool = ?",
                           SqlValues().Add(pool));
  if (!free.ok) return Failed(error), std::nullopt;
  // min over no rows still gives one row holding NULL.
  if (!free.IsNull(0, 0)) return static_cast<std::uint64_t>(free.Int(0, 0));
  const SqlRows next = Run("SELECT next_number FROM pools WHERE name = ?", SqlValues().Add(pool));
  if (!next.ok) return Failed(error), std::nullopt;
  if (next.Count() == 0) {
    error = "no pool named '" + pool + "'";
    return std::nullopt;
  }
  if (next.IsNull(0, 0)) return std::nullopt;
  return static_cast<std::uint64_t>(next.Int(0, 0));
}

std::optional<Reservation> SqlStore::Reserve(const std::string& pool, const Holder& holder,
                                             std::string& error) {
  if (!Begin(error)) return std::nullopt;
  // The pool's parameters, its row locked where the engine locks rows: one reservation of a
  // pool at a time, each statement after it seeing what the one before committed.
  const SqlRows locked =
      Run(std::string("SELECT step, end_number FROM pools WHERE name = ?") + RowLock(),
          SqlValues().Add(pool));
  if (!locked.ok) return Failed(error), std::nullopt;
  if (locked.Count() == 0) {
    Rollback();
    error = "no pool named '" + pool + "'";
    return std::nullopt;
  }
  std::vector<PartRecord> expired;
  // Expired leases are retired under the same pool lock; their records are told only after the
  // commit.
  if (!RetireExpired(pool, holder.process.host, expired, error)) return std::nullopt;
  const auto step = static_cast<std::uint64_t>(locked.Int(0, 0));
  const std::optional<std::int64_t> end = locked.OptionalInt(0, 1);
  const std::optional<std::uint64_t> number = NextNumber(pool, error);
  // The pool is exhausted or the read failed; `error` says which. The comma returns nothing after
  // the rollback.
  if (!number) return Rollback(), std::nullopt;
  const SqlRows freeAgain =
      Run("UPDATE serials SET state = 'pending', host = ?, boot = ?, pid = ?, pid_start = ?, "
          "station = ?, operator = ?, programmer = ?, operation = ?, changed = {now} "
          "WHERE pool = ? AND number = ? AND state = 'free'",
          HolderValues(holder).Add(pool).Add(*number));
  if (!freeAgain.ok) return Failed(error), std::nullopt;
  // No free row changed, so the number came from the counter: a new row is inserted and the
  // counter moves on.
  if (freeAgain.changed == 0) {
    const SqlRows take =
        Run("INSERT INTO serials (host, boot, pid, pid_start, station, operator, programmer, "
            "operation, changed, pool, number, state) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, {now}, ?, ?, 'pending')",
            HolderValues(holder).Add(pool).Add(*number));
    // The counter moves on; past the end (or the largest number) the pool is exhausted.
    std::optional<std::uint64_t> following;
    // With number 95, step 10 and end 100, 105 passes the end, so `following` stays empty and
    // next_number becomes NULL. Testing by subtraction keeps number plus step from overflowing.
    if (POOL_MAX_NUMBER - *number >= step &&
        (!end || *number + step <= static_cast<std::uint64_t>(*end))) {
      following = *number + step;
    }
    if (!take.ok || !Run("UPDATE pools SET next_number = ? WHERE name = ?",
                         SqlValues().Add(following).Add(pool))
                         .ok) {
      return Failed(error), std::nullopt;
    }
  }
  if (!Commit(error)) return std::nullopt;
  // Records are told only after the commit has stored them.
  Tell(expired);
  return Reservation{pool, *number};
}

bool SqlStore::SettleAll(const std::vector<Settling>& settlings, const PartRecord* record,
                         std::string& error) {
  if (!Begin(error)) return false;
  for (const Settling& settling : settlings) {
    const Reservation& reservation = settling.reservation;
    const SqlRows settle = Run(kSettle, SqlValues().Add(SettlementName(settling.settlement))
                                            .Add(reservation.pool).Add(reservation.number));
    if (!settle.ok) return Failed(error);
    // A number no longer pending, already settled or retired, undoes the whole transaction, so
    // none of the part's settlings apply.
    if (settle.changed != 1) {
      Rollback();
      error = "the number " + std::to_string(reservation.number) + " of the pool '" +
              reservation.pool + "' is no longer pending";
      return false;
    }
  }
  // Settling without a record is allowed.
  if (record != nullptr && !InsertCounted(*record)) return Failed(error);
  return Commit(error);
}

bool SqlStore::AddRecord(const PartRecord& record, std::string& error) {
  if (!Begin(error)) return false;
  if (!InsertCounted(record)) return Failed(error);
  return Commit(error);
}

bool SqlStore::DeliverAll(const std::vector<Settling>& settlings, const PartRecord& record,
                          std::string& error) {
  if (!Begin(error)) return false;
  // A record matching on these columns was already delivered, such as a resend after a commit
  // whose reply was lost, so nothing more is written and the call succeeds.
  const SqlRows stored =
      Run("SELECT 1 FROM records WHERE time = ? AND station = ? AND programmer = ? AND "
          "operation = ? AND value = ? AND result = ?",
          SqlValues().Add(record.time).Add(record.station).Add(record.programmer)
              .Add(record.operation).Add(record.value).Add(PartResultName(record.result)));
  if (!stored.ok) return Failed(error);
  if (stored.Count() > 0) return Commit(error);
  // A lease may have retired it meanwhile: it stays retired, the record is added still.
  for (const Settling& settling : settlings) {
    // Unlike SettleAll, the changed count is not checked, so a retired number stays retired and
    // the record is still added.
    if (!Run(kSettle, SqlValues().Add(SettlementName(settling.settlement))
                          .Add(settling.reservation.pool).Add(settling.reservation.number))
             .ok) {
      return Failed(error);
    }
  }
  if (!InsertCounted(record)) return Failed(error);
  return Commit(error);
}

int SqlStore::RetireAbandoned(
    const std::string& host, const Running& running,
    const std::function<PartRecord(const Reservation&, const Holder&)>& recordFor,
    std::string& error) {
  // Most starts find nothing to retire and lock nothing.
  if (!MayHaveAbandoned(host, running, error)) return error.empty() ? 0 : -1;
  // MayHaveAbandoned found something, so the pending rows are read again under lock within the
  // transaction.
  if (!Begin(error)) return -1;
  const Abandoned abandoned = Pending(host, running, error);
  // Pending reports failure only through `error`, after having rolled back.
  if (!error.empty()) return Rollback(), -1;
  for (const auto& [reservation, holder] : abandoned) {
    // The state check leaves alone a number that was settled since it was read.
    if (!Run("UPDATE serials SET state = 'retired', changed = {now} "
             "WHERE pool = ? AND number = ? AND state = 'pending'",
             SqlValues().Add(reservation.pool).Add(reservation.number))
             .ok ||
        !Insert(recordFor(reservation, holder))) {
      return Failed(error), -1;
    }
  }
  if (!Commit(error)) return -1;
  // The result counts the numbers retired.
  return static_cast<int>(abandoned.size());
}

std::optional<Shift> SqlStore::FindShift(const std::string& station, const std::string& job,
                                         std::string& error) {
  error.clear();
  // The newest shift by id is the current one.
  const SqlRows select =
      Run("SELECT started, passed, failed, stopped FROM shift WHERE station = ? AND job = ? "
          "ORDER BY id DESC LIMIT 1",
          SqlValues().Add(station).Add(job));
  if (!select.ok) return Failed(error), std::nullopt;
  if (select.Count() == 0) return std::nullopt;
  return Shift{select.Text(0, 0), select.Int(0, 1), select.Int(0, 2), select.Int(0, 3)};
}

std::optional<Shift> SqlStore::CurrentShift(const std::string& station, const std::string& job,
                                            std::string& error) {
  // Most calls find one and take no write lock.
  std::optional<Shift> found = FindShift(station, job, error);
  // The shift that was found, or the failure, is returned; only when there is none is one created.
  if (found || !error.empty()) return found;
  if (!Begin(error)) return std::nullopt;
  // BeginShiftIfNone checks again inside the transaction, so a shift added since the first read is
  // not doubled.
  if (!BeginShiftIfNone(station, job)) return Failed(error), std::nullopt;
  if (!Commit(error)) return std::nullopt;
  // Read again so the caller gets the stored values, including the start time that {now} set.
  return FindShift(station, job, error);
}

// Always adds a row; since FindShift takes the largest id, the new row becomes the current shift.
std::optional<Shift> SqlStore::NewShift(const std::string& station, const std::string& job,
                                        std::string& error) {
  if (!Begin(error)) return std::nullopt;
  if (!Run("INSERT INTO shift (station, job, started) VALUES (?, ?, {now})",
           SqlValues().Add(station).Add(job))
           .ok) {
    return Failed(error), std::nullopt;
  }
  if (!Commit(error)) return std::nullopt;
  return FindShift(station, job, error);
}

bool SqlStore::Records(const std::string& since, std::vector<PartRecord>& records,
                       std::string& error) {
  // Columns come in RecordFields' order and are read back by position; ORDER BY id returns records
  // in the order they were inserted.
  const SqlRows select =
      Run("SELECT " + RecordColumns() + " FROM records WHERE time >= ? ORDER BY id",
          SqlValues().Add(since));
  if (!select.ok) return Failed(error);
  for (int row = 0; row < select.Count(); ++row) {
    PartRecord r;
    int c = 0;
    for (const RecordField& field : RecordFields()) {
      // SetField's refusal is not checked here; the field keeps whatever SetField left.
      SetField(field, r, select.Field(row, c++, field.kind));
    }
    records.push_back(std::move(r));
  }
  return true;
}

bool SqlStore::Pools(const std::optional<std::string>& name, std::vector<PoolSummary>& pools,
                     std::string& error) {
  // PoolNames' statement takes the optional name twice.
  const SqlRows select = Run(PoolNames(), SqlValues().Add(name).Add(name));
  if (!select.ok) return Failed(error);
  for (int row = 0; row < select.Count(); ++row) {
    const std::string pool = select.Text(row, 0);
    PoolSummary summary;
    if (Find(pool, summary.pool, summary.list, error) != PoolCheck::Same) return false;
    // An exhausted pool gives no next number with `error` empty, so only a non-empty error stops
    // the listing.
    summary.next = NextNumber(pool, error);
    if (!error.empty()) return false;
    const SqlRows counts = Run("SELECT state, count(*) FROM serials WHERE pool = ? GROUP BY state",
                               SqlValues().Add(pool));
    if (!counts.ok) return Failed(error);
    for (int c = 0; c < counts.Count(); ++c) {
      const std::string state = counts.Text(c, 0);
      // States other than these four are ignored, and a state with no rows leaves its count as the
      // summary's default.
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

PoolCheck SqlStore::Find(const std::string& name, CounterPool& pool,
                         std::optional<ListIdentity>& list, std::string& error) {
  const SqlRows select = Run("SELECT start_number, step, end_number, kind, list_crc, list_count "
                             "FROM pools WHERE name = ?",
                             SqlValues().Add(name));
  if (!select.ok) {
    // LastError is used instead of Failed: nothing is rolled back here, since the caller owns the
    // transaction.
    error = connection_->LastError();
    return PoolCheck::Failed;
  }
  if (select.Count() == 0) return PoolCheck::Missing;
  pool.name = name;
  pool.start = static_cast<std::uint64_t>(select.Int(0, 0));
  pool.step = static_cast<std::uint64_t>(select.Int(0, 1));
  // Reset so a value left in the out parameter does not survive a NULL end.
  pool.end.reset();
  if (const auto end = select.OptionalInt(0, 2)) pool.end = static_cast<std::uint64_t>(*end);
  list.reset();
  // Only the kind 'list' gives an identity; the CRC is read as a 64-bit number and narrowed back
  // to 32 bits.
  if (select.Text(0, 3) == "list") {
    list = ListIdentity{static_cast<std::uint32_t>(select.Int(0, 4)),
                        static_cast<std::uint64_t>(select.Int(0, 5))};
  }
  return PoolCheck::Same;
}

SqlStore::Abandoned SqlStore::Pending(const std::string& host, const Running& running,
                                      std::string& error) {
  // Only pending numbers of this host, locked by RowLock and ordered by pool and number.
  const SqlRows pending =
      Run(std::string("SELECT pool, number, ") + kHolderColumns +
              " FROM serials WHERE state = 'pending' AND host = ? ORDER BY pool, number" +
              RowLock(),
          SqlValues().Add(host));
  Abandoned abandoned;
  if (!pending.ok) {
    // On failure the list is empty and `error` is set; the caller checks `error`.
    Failed(error);
    return abandoned;
  }
  for (int row = 0; row < pending.Count(); ++row) {
    Holder holder = HolderOf(pending, row, 2, host);
    // The `running` callback decides; numbers whose holder still runs are left pending.
    if (running(holder.process)) continue;
    abandoned.emplace_back(
        Reservation{pending.Text(row, 0), static_cast<std::uint64_t>(pending.Int(row, 1))},
        std::move(holder));
  }
  return abandoned;
}

// The pool's pending numbers of other hosts reserved longer ago than the lease, retired with a
// record each; within Reserve's transaction, under the pool's lock.
bool SqlStore::RetireExpired(const std::string& pool, const std::string& host,
                             std::vector<PartRecord>& records, std::string& error) {
  // Without a lease nothing expires.
  if (!lease_) return true;
  // Only other hosts' numbers expire here; this host's own are retired through RetireAbandoned,
  // which checks their processes.
  const SqlRows expired =
      Run(std::string("UPDATE serials SET state = 'retired', changed = {now} "
                      "WHERE pool = ? AND state = 'pending' AND host <> ? AND changed < ") +
              LeaseStart() + " RETURNING number, host, " + kHolderColumns,
          SqlValues().Add(pool).Add(host).Add(LeaseValue(lease_->seconds)));
  if (!expired.ok) return Failed(error);
  for (int row = 0; row < expired.Count(); ++row) {
    // The holder's host is the row's host column, and its other fields start at column 2.
    const Holder holder = HolderOf(expired, row, 2, expired.Text(row, 1));
    records.push_back(lease_->recordFor(
        Reservation{pool, static_cast<std::uint64_t>(expired.Int(row, 0))}, holder));
    if (!Insert(records.back())) return Failed(error);
  }
  return true;
}

bool SqlStore::InsertCounted(const PartRecord& record) {
  if (!Insert(record)) return false;
  const char* column = ShiftColumn(record);
  // A record the shift leaves out is still stored, but nothing is counted.
  if (column == nullptr) return true;
  if (!BeginShiftIfNone(record.station, record.job)) return false;
  // max(id) picks the same newest shift FindShift returns; `changed` must be 1, so a shift row
  // must exist.
  const SqlRows counted =
      Run(std::string("UPDATE shift SET ") + column + " = " + column + " + 1 WHERE id = "
              "(SELECT max(id) FROM shift WHERE station = ? AND job = ?)",
          SqlValues().Add(record.station).Add(record.job));
  return counted.ok && counted.changed == 1;
}

bool SqlStore::BeginShiftIfNone(const std::string& station, const std::string& job) {
  if (!LockShift(station, job)) return false;
  const SqlRows any = Run("SELECT 1 FROM shift WHERE station = ? AND job = ? LIMIT 1",
                          SqlValues().Add(station).Add(job));
  if (!any.ok) return false;
  if (any.Count() > 0) return true;
  return Run("INSERT INTO shift (station, job, started) VALUES (?, ?, {now})",
             SqlValues().Add(station).Add(job))
      .ok;
}

// One mark per field, with values added in the same order as RecordColumns; three fields give "?,
// ?, ?".
bool SqlStore::Insert(const PartRecord& r) {
  std::string marks;
  SqlValues values;
  for (const RecordField& field : RecordFields()) {
    marks += marks.empty() ? "?" : ", ?";
    values.Add(field.kind, FieldValueOf(field, r));
  }
  return Run("INSERT INTO records (" + RecordColumns() + ") VALUES (" + marks + ")", values).ok;
}

}  // namespace station
