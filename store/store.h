// The station's store: counter pools, the numbers drawn from them and one record per operation
// on a part. One interface for every engine; nothing in it belongs to one engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/address_range.h"
#include "station/part_record.h"

namespace station {

// The largest number a counter pool holds: every engine's signed 64-bit integer.
inline constexpr std::uint64_t POOL_MAX_NUMBER = 0x7FFFFFFFFFFFFFFFull;

// What tells one imported list from another: the CRC-32 of its values and how many there are.
struct ListIdentity {
  std::uint32_t crc = 0;
  std::uint64_t count = 0;
  bool operator==(const ListIdentity&) const = default;
};

// A pool's parameters. A list pool is allocated as a counter from 0 to its count - 1: its
// numbers are positions in the list, and each position's value is looked up.
struct CounterPool {
  std::string name;
  std::uint64_t start = 0;
  std::uint64_t step = 1;
  std::optional<std::uint64_t> end;  // the last number that may be given; none: no end
  bool operator==(const CounterPool&) const = default;
};

// A running process, told apart from a later one that reuses its pid by its start time, and
// from one of another boot or machine.
struct ProcessIdentity {
  std::string host;
  std::string boot;              // the boot's id; a pid means nothing across boots
  std::int64_t pid = 0;
  std::uint64_t startTime = 0;   // in the kernel's clock ticks since boot
};

// The parameters of a list pool of `list.count` values (at least one).
inline CounterPool ListPoolLayout(const std::string& name, const ListIdentity& list) {
  return CounterPool{name, 0, 1, list.count - 1};
}

// Who holds a pending number, and for what.
struct Holder {
  ProcessIdentity process;
  std::string station;
  std::string operatorName;
  std::string programmer;
  std::string operation;
};

struct Reservation {
  std::string pool;
  std::uint64_t number = 0;
};

// What becomes of a pending number.
enum class Settlement { Used, Free, Retired };

// A reservation and what becomes of it.
struct Settling {
  Reservation reservation;
  Settlement settlement = Settlement::Used;
};
const char* SettlementName(Settlement settlement);  // its state as stored: used, free, retired
// Why a store of schema `found` is refused by a dorvane-cli that knows up to `known`.
std::string NewerSchemaText(int found, int known);
// Why a store of an older schema `found` is not read as it is: only a run that writes to it
// upgrades it.
std::string OlderSchemaText(int found, int known);

// How a store is opened: to work with (its schema created or upgraded as needed), or only to
// be read, as `records` and `serials` do: then nothing in it is changed.
enum class StoreAccess { ReadWrite, ReadOnly };

struct PoolSummary {
  CounterPool pool;
  std::optional<ListIdentity> list;   // set for a list pool
  std::optional<std::uint64_t> next;  // none: exhausted
  int used = 0;
  int freeAgain = 0;
  int retired = 0;
  int pending = 0;
};

enum class PoolCheck { Created, Same, Different, Missing, Failed };

// A station's shift on one job: when it began, and its parts counted since (a part that ended
// in an error of the station is none of them).
struct Shift {
  std::string started;  // as a record's time
  std::int64_t passed = 0;
  std::int64_t failed = 0;
  std::int64_t stopped = 0;
  bool operator==(const Shift&) const = default;
};

// How long a pending number of another host is left to its holder, which cannot be looked at
// from here: past it, the next reservation from its pool retires it, adding `recordFor`'s record.
struct Lease {
  std::int64_t seconds = 600;
  std::function<PartRecord(const Reservation&, const Holder&)> recordFor;
  std::vector<PartRecord>* retired = nullptr;  // gets the records added, when given
};

class Store {
 public:
  virtual ~Store() = default;

  // Creates the pool with `pool`'s parameters, or compares them with the stored ones (a list
  // pool is Different).
  virtual PoolCheck EnsureCounterPool(const CounterPool& pool, std::string& error) = 0;
  // Creates a list pool holding `values` in their order (in one transaction), or compares the
  // stored pool's list with `list`: Different for another list or a counter pool.
  virtual PoolCheck EnsureListPool(const std::string& name, const ListIdentity& list,
                                   const std::vector<std::vector<std::uint8_t>>& values,
                                   std::string& error) = 0;
  // The value at `position` of a list pool; none, with `error` set, when there is none.
  virtual std::optional<std::vector<std::uint8_t>> ListValue(const std::string& pool,
                                                             std::uint64_t position,
                                                             std::string& error) = 0;
  // The stored pool of that name (for a list pool, how it is allocated), and its list when it
  // is a list pool.
  virtual PoolCheck FindPool(const std::string& name, CounterPool& pool,
                             std::optional<ListIdentity>& list, std::string& error) = 0;
  // The stored list pool of that name: Same, with `list` set; Different for a counter pool.
  PoolCheck FindListPool(const std::string& name, ListIdentity& list, std::string& error) {
    CounterPool pool;
    std::optional<ListIdentity> stored;
    const PoolCheck found = FindPool(name, pool, stored, error);
    if (found != PoolCheck::Same) return found;
    if (!stored) return PoolCheck::Different;
    list = *stored;
    return PoolCheck::Same;
  }
  PoolCheck FindCounterPool(const std::string& name, CounterPool& pool, std::string& error) {
    std::optional<ListIdentity> list;
    return FindPool(name, pool, list, error);
  }
  // The number Reserve would give now: the lowest free-again one, else the counter's next;
  // none when the pool is exhausted (`error` empty) or on a failure (`error` set).
  virtual std::optional<std::uint64_t> NextNumber(const std::string& pool,
                                                  std::string& error) = 0;
  // Takes that number and marks it pending for `holder`, in one transaction; first, in the same
  // transaction, retires the pool's pending numbers of other hosts held longer than the lease
  // (none without SetLease).
  virtual std::optional<Reservation> Reserve(const std::string& pool, const Holder& holder,
                                             std::string& error) = 0;
  // Ends a part's reservations (one per field, each settled its own way) and adds its record
  // (when given), in one transaction: all of them, or nothing when any is no longer pending.
  // SettleAll, AddRecord and Deliver count the record's part in its station's and job's shift
  // in the transaction that adds it.
  virtual bool SettleAll(const std::vector<Settling>& settlings, const PartRecord* record,
                         std::string& error) = 0;
  // One reservation's SettleAll.
  bool Settle(const Reservation& reservation, Settlement settlement, const PartRecord* record,
              std::string& error) {
    return SettleAll({Settling{reservation, settlement}}, record, error);
  }
  virtual bool AddRecord(const PartRecord& record, std::string& error) = 0;
  // A part's record kept while the store could not be reached: its numbers settled when still
  // pending, and the record added, in one transaction; nothing when the same record (time,
  // station, programmer, operation, value, result) is stored already, as after a crash between
  // sending and forgetting it.
  virtual bool DeliverAll(const std::vector<Settling>& settlings, const PartRecord& record,
                          std::string& error) = 0;
  bool Deliver(const std::optional<Reservation>& reservation, Settlement settlement,
               const PartRecord& record, std::string& error) {
    std::vector<Settling> settlings;
    if (reservation) settlings.push_back({*reservation, settlement});
    return DeliverAll(settlings, record, error);
  }
  // Retires every pending number whose holder, of this host, is no longer running, with a
  // record saying so for each. The number retired, or -1 on a failure.
  virtual int RetireAbandoned(const std::string& host,
                              const std::function<bool(const ProcessIdentity&)>& running,
                              const std::function<PartRecord(const Reservation&, const Holder&)>&
                                  recordFor,
                              std::string& error) = 0;

  // The current shift of `station` on `job`: the last one begun. FindShift only reads: none,
  // with `error` empty, when none has begun. CurrentShift begins one now when there is none.
  virtual std::optional<Shift> FindShift(const std::string& station, const std::string& job,
                                         std::string& error) = 0;
  virtual std::optional<Shift> CurrentShift(const std::string& station, const std::string& job,
                                            std::string& error) = 0;
  // Begins a new shift now, its counts at zero; the records stay as they are.
  virtual std::optional<Shift> NewShift(const std::string& station, const std::string& job,
                                        std::string& error) = 0;

  // Records from `since` on (a prefix of the stored time, compared as text), oldest first.
  virtual bool Records(const std::string& since, std::vector<PartRecord>& records,
                       std::string& error) = 0;
  // Every pool (or the one named), by name.
  virtual bool Pools(const std::optional<std::string>& name, std::vector<PoolSummary>& pools,
                     std::string& error) = 0;

  void SetLease(Lease lease) { lease_ = std::move(lease); }

 protected:
  // Hands the records of numbers a committed reservation retired to the lease's list.
  void Tell(const std::vector<PartRecord>& retired) {
    if (lease_ && lease_->retired != nullptr) {
      lease_->retired->insert(lease_->retired->end(), retired.begin(), retired.end());
    }
  }

  std::optional<Lease> lease_;
};

}  // namespace station
