// The store's statements and logic once, over an engine's connection: what differs between
// engines (how a transaction takes its lock, how a pool is inserted when it may exist, the
// lease's clock, the pools' order) comes from small hooks of each engine's store.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/sql_connection.h"
#include "store/store.h"

namespace station {

class SqlStore : public Store {
 public:
  explicit SqlStore(std::unique_ptr<SqlConnection> connection)
      : connection_(std::move(connection)) {}

  PoolCheck EnsureCounterPool(const CounterPool& pool, std::string& error) override;
  PoolCheck EnsureListPool(const std::string& name, const ListIdentity& list,
                           const std::vector<std::vector<std::uint8_t>>& values,
                           std::string& error) override;
  std::optional<std::vector<std::uint8_t>> ListValue(const std::string& pool,
                                                     std::uint64_t position,
                                                     std::string& error) override;
  PoolCheck FindPool(const std::string& name, CounterPool& pool, std::optional<ListIdentity>& list,
                     std::string& error) override;
  std::optional<std::uint64_t> NextNumber(const std::string& pool, std::string& error) override;
  std::optional<Reservation> Reserve(const std::string& pool, const Holder& holder,
                                     std::string& error) override;
  bool SettleAll(const std::vector<Settling>& settlings, const PartRecord* record,
                 std::string& error) override;
  bool AddRecord(const PartRecord& record, std::string& error) override;
  bool DeliverAll(const std::vector<Settling>& settlings, const PartRecord& record,
                  std::string& error) override;
  int RetireAbandoned(const std::string& host,
                      const std::function<bool(const ProcessIdentity&)>& running,
                      const std::function<PartRecord(const Reservation&, const Holder&)>& recordFor,
                      std::string& error) override;
  std::optional<Shift> FindShift(const std::string& station, const std::string& job,
                                 std::string& error) override;
  std::optional<Shift> CurrentShift(const std::string& station, const std::string& job,
                                    std::string& error) override;
  std::optional<Shift> NewShift(const std::string& station, const std::string& job,
                                std::string& error) override;
  bool Records(const std::string& since, std::vector<PartRecord>& records,
               std::string& error) override;
  bool Pools(const std::optional<std::string>& name, std::vector<PoolSummary>& pools,
             std::string& error) override;

 protected:
  using Running = std::function<bool(const ProcessIdentity&)>;
  using Abandoned = std::vector<std::pair<Reservation, Holder>>;

  // The statement that begins a write transaction, taking the engine's lock.
  virtual const char* BeginStatement() const = 0;
  // What a statement that reads rows to change them adds to lock them (or nothing).
  virtual const char* RowLock() const = 0;
  // Inserts a pool with `insert` unless one of that name is stored: Created, Same (one is
  // stored; nothing inserted) or Failed (rolled back), within the caller's transaction.
  virtual PoolCheck InsertPool(const std::string& name, const std::string& insert,
                               const SqlValues& values, std::string& error) = 0;
  // A new list pool's values by position, within the caller's transaction.
  virtual bool InsertListValues(const std::string& name,
                                const std::vector<std::vector<std::uint8_t>>& values) = 0;
  // The time `seconds` ago, with one `?` for `LeaseValue(seconds)`.
  virtual const char* LeaseStart() const = 0;
  virtual SqlValue LeaseValue(std::int64_t seconds) const = 0;
  // The pools' names (every one, when the twice-given name is NULL), in the engine's order.
  virtual const char* PoolNames() const = 0;
  // Keeps another station from beginning a shift of `station` and `job` until the transaction
  // ends, so two first parts begin one shift.
  virtual bool LockShift(const std::string& station, const std::string& job) = 0;
  // Whether RetireAbandoned may find work for its transaction: a pending number of `host`.
  virtual bool MayHaveAbandoned(const std::string& host, const Running& running,
                                std::string& error) = 0;

  // The schema's version; 0 for a schema without tables; -1, with `error` set, for one that
  // holds no station data or cannot be read.
  virtual int SchemaVersion(std::string& error) = 0;
  // Keeps another station from creating or upgrading the schema until the transaction ends.
  virtual bool LockSchema() = 0;
  // Several statements in one text, with no values in them.
  virtual bool RunScript(const char* sql) = 0;
  // Creates the version table, holding version 0.
  virtual const char* VersionTable() const = 0;

  // Takes the schema from its version to `known` in one transaction: `steps[n]` takes it from
  // version n to n + 1.
  bool UpgradeSchema(int known, const char* const* steps, std::string& error);

  SqlConnection& Sql() { return *connection_; }
  SqlRows Run(const std::string& sql, const SqlValues& values = SqlValues()) {
    return connection_->Run(sql, values);
  }

  bool Begin(std::string& error);
  bool Commit(std::string& error);
  // Always false, for `return Rollback();`.
  bool Rollback();
  bool Failed(std::string& error);

  PoolCheck Find(const std::string& name, CounterPool& pool, std::optional<ListIdentity>& list,
                 std::string& error);
  // Pending numbers of `host` whose holder no longer runs, their rows locked as RowLock says.
  Abandoned Pending(const std::string& host, const Running& running, std::string& error);
  bool Insert(const PartRecord& record);
  // Adds the record and counts its part in its shift, within the caller's transaction.
  bool InsertCounted(const PartRecord& record);

 private:
  // Begins a shift of `station` and `job` unless one is there, within the caller's
  // transaction.
  bool BeginShiftIfNone(const std::string& station, const std::string& job);
  bool RetireExpired(const std::string& pool, const std::string& host,
                     std::vector<PartRecord>& records, std::string& error);

  std::unique_ptr<SqlConnection> connection_;
};

}  // namespace station
