// The store's behaviour, one table of cases run against each engine: pools, the allocation
// protocol, the records, and what a crashed holder leaves behind.
#include "store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "station/record_format.h"
#include "store/process_identity.h"
#include "store/sqlite_store.h"
#include "support/temp_folder.h"
#ifndef _WIN32
#include "store/postgres_store.h"
#include "support/database_server.h"
#endif

namespace station {
// Google Test finds a PrintTo overload by argument-dependent lookup, so this one sits in the
// namespace of Shift; failure messages then show the start time and the three counts instead of
// raw bytes.
void PrintTo(const Shift& shift, std::ostream* os) {
  *os << "{" << shift.started << ", " << shift.passed << " passed, " << shift.failed
      << " failed, " << shift.stopped << " stopped}";
}
}  // namespace station

namespace {

using station::CounterPool;
using station::Holder;
using station::PartRecord;
using station::PartResult;
using station::PoolCheck;
using station::Reservation;
using station::Settlement;
using station::Store;

// Opens the store kept at `place` (created when missing); a second call opens the same store
// again, as another process would. `openReadOnly` opens it as `records` does. `execute` runs
// SQL on it behind the store's back; `refuseValue` is SQL that makes it refuse to add a record
// whose value is 'refused'.
struct Engine {
  const char* name;
  // Both openers report failure by returning null with `error` filled, which SetUp and Reopen pass
  // on in their assertion messages.
  std::function<std::unique_ptr<Store>(const TempFolder& place, std::string& error)> open;
  std::function<std::string(const TempFolder& place, const std::string& sql)> execute;
  std::function<std::unique_ptr<Store>(const TempFolder& place, std::string& error)> openReadOnly;
  // Each engine phrases the refusal in its own SQL: a trigger for SQLite, a check constraint for
  // PostgreSQL. ARecordThatIsNotAddedIsNotCounted runs it through `execute`.
  const char* refuseValue;
};
// Lets parameterized failure messages name the engine.
void PrintTo(const Engine& engine, std::ostream* os) { *os << engine.name; }

#ifndef _WIN32
// Each case's PostgreSQL store is a database of its own on the test server, made on the
// first open of its place.
std::map<std::string, std::string>& PostgresDatabases() {
  // A function-local static holds one map shared by every case in the process. Entries are never
  // erased, so a place keeps the database it first got.
  static std::map<std::string, std::string> databases;
  return databases;
}

std::unique_ptr<Store> OpenPostgres(const TempFolder& place, std::string& error) {
  // operator[] inserts an empty name for a new place. The empty name means no database yet, so a
  // later open of the same place reuses the database made by the first.
  std::string& database = PostgresDatabases()[place / ""];
  // When FreshTestDatabase fails, the entry stays empty and the next open of this place tries
  // again.
  if (database.empty()) database = FreshTestDatabase(error);
  if (database.empty()) return nullptr;
  std::string server;
  // `server` is only an out-parameter the tests never read. The read-only opener below passes
  // false where this passes true.
  return station::OpenPostgresStore(TestConnection(database), true, server, error);
}
#endif

// Runs one statement on a connection of its own, apart from any Store handle. It returns an empty
// string on success and the engine's message otherwise.
std::string ExecuteSqlite(const TempFolder& place, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string error;
  if (sqlite3_open((place / "station.sqlite").c_str(), &db) != SQLITE_OK) {
    // sqlite3_open can hand back a handle even when it fails, so the message is read from that
    // handle.
    error = sqlite3_errmsg(db);
  } else if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
  }
  // Reached on every path; sqlite3_close accepts a handle from a failed open, and a null one does
  // nothing.
  sqlite3_close(db);
  return error;
}

// Every StoreTest and LeaseTest case runs once for each entry here.
const Engine kEngines[] = {
    {"sqlite",
     [](const TempFolder& place, std::string& error) {
       // The file lives in the case's own folder, so a reopen of the same place reaches the same
       // store.
       return station::OpenSqliteStore(place / "station.sqlite", true, error);
     },
     ExecuteSqlite,
     [](const TempFolder& place, std::string& error) {
       // Opens the file SetUp already made, with access limited to reading.
       return station::OpenSqliteStore(place / "station.sqlite", false, error,
                                       station::StoreAccess::ReadOnly);
     },
     "CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW.value = 'refused' "
     "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
// The Windows build has SQLite alone.
#ifndef _WIN32
    {"postgres", OpenPostgres,
     [](const TempFolder& place, const std::string& sql) {
       // Uses the database recorded by the place's first open, so `execute` must come after `open`
       // on that place.
       return TestServerRun(sql, PostgresDatabases()[place / ""]);
     },
     [](const TempFolder& place, std::string& error) -> std::unique_ptr<Store> {
       std::string server;
       // Connects to the same per-place database as `open`, but read-only and with the second
       // argument false.
       return station::OpenPostgresStore(TestConnection(PostgresDatabases()[place / ""]), false,
                                         server, error, station::StoreAccess::ReadOnly);
     },
     "ALTER TABLE records ADD CONSTRAINT refuse CHECK (value <> 'refused')"},
#endif
};

// The time `seconds` ago, as the stores write their times.
std::string UtcAgo(int seconds) {
  // A time `seconds` before now, in UTC and with fixed ".000" milliseconds. Because every field is
  // zero-padded, string order matches time order, which the `since` filters and the EXPECT_GE on a
  // shift's start depend on.
  const std::time_t then = std::time(nullptr) - seconds;
  std::tm utc{};
#ifdef _WIN32
  // gmtime_s takes the result first and the time second; the POSIX gmtime_r takes them the other
  // way round.
  gmtime_s(&utc, &then);
#else
  gmtime_r(&then, &utc);
#endif
  // "YYYY-MM-DDTHH:MM:SS.000Z" is 24 characters, so 32 bytes leave room for the terminator.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

// Every holder is the same station, operator, programmer and operation; the tests vary only the
// process.
Holder Holding(station::ProcessIdentity process) {
  Holder holder;
  holder.process = std::move(process);
  holder.station = "line1-a";
  holder.operatorName = "ann";
  holder.programmer = "sim:0";
  holder.operation = "program";
  return holder;
}

// Every field gets a value that differs from its default, so comparing CSV lines checks each one
// survives the store. The image path holds a comma and quotes, characters a CSV line has to
// escape.
PartRecord Record(const std::string& time, const std::string& value) {
  PartRecord record;
  record.time = time;
  record.station = "line1-a";
  record.operatorName = "ann";
  record.programmer = "/dev/hidraw3";
  record.operation = "program";
  record.image = "/srv/images/a, \"b\".hex";
  record.imageCrc = 0xCBF43926;
  record.range = AddressRange{0x010, 0x3FF};
  record.pool = "line1";
  record.value = value;
  record.result = PartResult::Fail;
  record.reason = "Program EEPROM Failed!";
  record.firstMismatch = 0x123;
  record.mismatches = 7;
  record.durationMs = 1234;
  record.version = "9.8.7";
  return record;
}

// Each case gets a new empty folder and a store opened in it. Reopen adds a second handle on the
// same place, as another station process would open it.
class StoreTest : public testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    std::string error;
    // An ASSERT in SetUp stops the case before its body runs on a null store.
    store_ = GetParam().open(place_, error);
    ASSERT_TRUE(store_) << error;
  }

  std::unique_ptr<Store> Reopen() {
    std::string error;
    auto store = GetParam().open(place_, error);
    // ASSERT_* cannot be used in a function that returns a value, so a failed open is recorded
    // with EXPECT and null is returned.
    EXPECT_TRUE(store) << error;
    return store;
  }

  void MakePool(const CounterPool& pool) {
    std::string error;
    // Demands Created, so each pool name can be made only once per case.
    ASSERT_EQ(store_->EnsureCounterPool(pool, error), PoolCheck::Created) << error;
  }

  // The number reserved, or nothing when the pool is exhausted (a failure fails the test).
  std::optional<std::uint64_t> Draw(const std::string& pool = "line1") {
    std::string error;
    // Reserves as this very process. The error must stay empty, because exhaustion is reported
    // only as an empty result.
    const auto reservation = store_->Reserve(pool, Holding(station::ThisProcess()), error);
    EXPECT_TRUE(error.empty()) << error;
    if (!reservation) return std::nullopt;
    return reservation->number;
  }

  void Settle(std::uint64_t number, Settlement settlement, const PartRecord* record = nullptr) {
    std::string error;
    // Always settles a number of the pool "line1".
    ASSERT_TRUE(store_->Settle({"line1", number}, settlement, record, error)) << error;
  }

  station::PoolSummary Summary(const std::string& name = "line1") {
    std::vector<station::PoolSummary> pools;
    std::string error;
    EXPECT_TRUE(store_->Pools(name, pools, error)) << error;
    // When no pool matched, the default summary comes back, so a missing pool reads as zero
    // counts.
    return pools.empty() ? station::PoolSummary{} : pools.front();
  }

  // As CSV lines, which hold every field.
  std::vector<std::string> Records(const std::string& since = "") {
    std::vector<PartRecord> records;
    std::string error;
    EXPECT_TRUE(store_->Records(since, records, error)) << error;
    std::vector<std::string> lines;
    // Each record becomes a CSV line, so a single comparison covers every field and a mismatch
    // shows the whole record.
    for (const PartRecord& record : records) lines.push_back(station::CsvLine(record));
    return lines;
  }

  // Declared before `store_`, so it is destroyed after it: the store's handle closes before the
  // folder goes.
  TempFolder place_;
  std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, APoolIsCreatedOnceAndLaterParametersAreCompared) {
  std::string error;
  // From the protocol test below, the fields are the name, the first number, the step and the last
  // number; an empty last number means the pool has no end of its own.
  const CounterPool pool{"line1", 1000, 1, std::nullopt};
  EXPECT_EQ(store_->EnsureCounterPool(pool, error), PoolCheck::Created);
  EXPECT_EQ(store_->EnsureCounterPool(pool, error), PoolCheck::Same);
  for (const CounterPool& other : {CounterPool{"line1", 1001, 1, std::nullopt},
                                   CounterPool{"line1", 1000, 2, std::nullopt},
                                   CounterPool{"line1", 1000, 1, 2000}}) {
    // Changing the first number, the step or the end each turns an existing pool into Different
    // rather than updating it.
    EXPECT_EQ(store_->EnsureCounterPool(other, error), PoolCheck::Different);
  }
  CounterPool found;
  EXPECT_EQ(store_->FindCounterPool("line1", found, error), PoolCheck::Same);
  EXPECT_EQ(found, pool);
  EXPECT_EQ(store_->FindCounterPool("line2", found, error), PoolCheck::Missing);
  // A second handle sees the pool the first one made.
  EXPECT_EQ(Reopen()->EnsureCounterPool(pool, error), PoolCheck::Same);
}

TEST_P(StoreTest, NumbersComeInStepsUpToTheEndThenThePoolIsExhausted) {
  // First 1000, step 5, last 1010: draws give 1000, 1005 and 1010. The next would be 1015, which
  // is past 1010, so the pool is exhausted after three.
  MakePool({"line1", 1000, 5, 1010});
  std::string error;
  for (const std::uint64_t expected : {1000u, 1005u, 1010u}) {
    // NextNumber only looks: the Draw that follows still gets the same number.
    EXPECT_EQ(store_->NextNumber("line1", error), expected);
    EXPECT_EQ(Draw(), expected);
  }
  // An exhausted pool is no error: the result is empty and `error` stays empty.
  EXPECT_EQ(store_->NextNumber("line1", error), std::nullopt);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(Draw(), std::nullopt);
  // None of the three was settled, so all of them are still pending.
  EXPECT_EQ(Summary().pending, 3);
}

TEST_P(StoreTest, TheLargestNumberEndsThePool) {
  // From POOL_MAX_NUMBER - 1 in steps of 2, the second number would go past the largest allowed
  // one, so it is never given.
  MakePool({"big", station::POOL_MAX_NUMBER - 1, 2, std::nullopt});
  EXPECT_EQ(Draw("big"), station::POOL_MAX_NUMBER - 1);
  EXPECT_EQ(Draw("big"), std::nullopt);
}

TEST_P(StoreTest, NumbersBackInThePoolAreGivenLowestFirst) {
  MakePool({"line1", 1, 1, std::nullopt});
  // Reserves 1 through 4; the settlements below are made in a mixed order on purpose.
  for (int i = 0; i < 4; ++i) Draw();
  Settle(3, Settlement::Free);
  Settle(2, Settlement::Free);
  Settle(1, Settlement::Used);
  Settle(4, Settlement::Retired);
  // 3 was freed before 2, yet 2 comes first: freed numbers are given lowest first, not in the
  // order they came back.
  EXPECT_EQ(Draw(), 2u);
  EXPECT_EQ(Draw(), 3u);
  EXPECT_EQ(Draw(), 5u);  // used and retired numbers never come back
}

TEST_P(StoreTest, ASettledNumberCannotBeSettledAgain) {
  MakePool({"line1", 1, 1, std::nullopt});
  Draw();
  Settle(1, Settlement::Used);
  std::string error;
  const PartRecord record = Record("2026-01-01T00:00:00.000Z", "1");
  // The second settlement fails, and the record that came with it must not be stored either.
  EXPECT_FALSE(store_->Settle({"line1", 1}, Settlement::Free, &record, error));
  EXPECT_NE(error, "");
  EXPECT_TRUE(Records().empty()) << "the record of a refused settlement was kept";
  EXPECT_EQ(Summary().used, 1);
}

TEST_P(StoreTest, SummariesCountEachState) {
  // First 10, step 10, last 100. The six draws give 10 through 60; after settling, 50 and 60 are
  // still pending.
  MakePool({"line1", 10, 10, 100});
  MakePool({"other", 1, 1, std::nullopt});
  for (int i = 0; i < 6; ++i) Draw();
  Settle(10, Settlement::Used);
  Settle(20, Settlement::Used);
  Settle(30, Settlement::Free);
  Settle(40, Settlement::Retired);
  const station::PoolSummary summary = Summary();
  EXPECT_EQ(summary.pool, (CounterPool{"line1", 10, 10, 100}));
  // The next number is 30, the freed one, before the counter's 70.
  EXPECT_EQ(summary.next, 30u);
  EXPECT_EQ(summary.used, 2);
  EXPECT_EQ(summary.freeAgain, 1);
  EXPECT_EQ(summary.retired, 1);
  EXPECT_EQ(summary.pending, 2);
  std::vector<station::PoolSummary> all;
  std::string error;
  // With no name given, every pool is listed; the second one here is "other", untouched, so its
  // next number is still its first.
  ASSERT_TRUE(store_->Pools(std::nullopt, all, error)) << error;
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].pool.name, "other");
  EXPECT_EQ(all[1].next, 1u);
}

TEST_P(StoreTest, ARecordComesBackFieldForFieldAndSinceFilters) {
  MakePool({"line1", 1, 1, std::nullopt});
  Draw();
  const PartRecord first = Record("2026-03-01T10:00:00.250Z", "1");
  // The first record goes in with a settlement; the second goes in through AddRecord on another
  // handle.
  Settle(1, Settlement::Free, &first);
  PartRecord second = Record("2026-03-02T08:00:00.000Z", "");
  // Clearing the optional fields and the pool checks that absent values come back absent, not as
  // zeros or empty strings.
  second.imageCrc.reset();
  second.range.reset();
  second.firstMismatch.reset();
  second.pool.clear();
  second.result = PartResult::Pass;
  std::string error;
  ASSERT_TRUE(Reopen()->AddRecord(second, error)) << error;
  const std::string firstLine = station::CsvLine(first);
  const std::string secondLine = station::CsvLine(second);
  EXPECT_EQ(Records(), (std::vector<std::string>{firstLine, secondLine}));
  // This `since` lies between 10:00:00.250 on the first day and the second day, so only the second
  // record remains; "2026-03-03" is after both.
  EXPECT_EQ(Records("2026-03-01T10:00:01"), (std::vector<std::string>{secondLine}));
  EXPECT_EQ(Records("2026-03-03"), std::vector<std::string>{});
}

TEST_P(StoreTest, PendingNumbersOfGoneHoldersAreRetiredWithARecord) {
  MakePool({"line1", 1, 1, std::nullopt});
  const station::ProcessIdentity self = station::ThisProcess();
  std::string error;
  // Three holders reserve 1, 2 and 3: this process, a made-up pid on this host, and a process on
  // another host.
  ASSERT_TRUE(store_->Reserve("line1", Holding(self), error)) << error;
  station::ProcessIdentity gone = self;
  gone.pid = 424242;
  ASSERT_TRUE(store_->Reserve("line1", Holding(gone), error)) << error;
  station::ProcessIdentity otherHost = gone;
  otherHost.host = "another-station";
  ASSERT_TRUE(store_->Reserve("line1", Holding(otherHost), error)) << error;

  std::vector<std::uint64_t> asked;
  // The callback decides which processes run: only this process's pid counts as running, so the
  // number of pid 424242, which is 2, is the one retired.
  const int retired = Reopen()->RetireAbandoned(
      self.host,
      [&](const station::ProcessIdentity& process) {
        asked.push_back(static_cast<std::uint64_t>(process.pid));
        return process.pid == self.pid;
      },
      [](const Reservation& reservation, const Holder& holder) {
        // The record maker receives the reservation and its holder; the record it returns is
        // stored with the retirement.
        PartRecord record = Record("2026-01-01T00:00:00.000Z", std::to_string(reservation.number));
        record.result = PartResult::Error;
        record.reason = "abandoned by " + std::to_string(holder.process.pid);
        return record;
      },
      error);
  EXPECT_EQ(retired, 1) << error;
  // Another host's processes cannot be looked at from here.
  EXPECT_EQ(std::set<std::uint64_t>(asked.begin(), asked.end()),
            (std::set<std::uint64_t>{static_cast<std::uint64_t>(self.pid), 424242}));
  const station::PoolSummary summary = Summary();
  EXPECT_EQ(summary.retired, 1);
  // 1 (still held here) and 3 (the other host) stay pending.
  EXPECT_EQ(summary.pending, 2);
  std::vector<PartRecord> records;
  ASSERT_TRUE(store_->Records("", records, error)) << error;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value, "2");
  EXPECT_EQ(records[0].reason, "abandoned by 424242");
  // Retired numbers never return, so the counter goes on to 4.
  EXPECT_EQ(Draw(), 4u);
}

struct LeaseCase {
  const char* name;
  // The field's own comment notes that on this host the holder is this test process, which is
  // running.
  bool otherHost;       // else this host, its holder still running
  int age;              // seconds since the reservation; 0: as it was made
  std::int64_t lease;   // seconds
  bool retired;
};
void PrintTo(const LeaseCase& c, std::ostream* os) { *os << c.name; }

// A reservation is retired only when its holder is on another host and its age is past the lease:
// 700 > 600 and 90 > 60 retire, while 0 and 30 < 60 keep it. On this host, 700 > 600 still keeps
// the number because the holder is running.
const LeaseCase kLeases[] = {
    {"AnotherHostPastTheLease", true, 700, 600, true},
    {"AnotherHostJustReserved", true, 0, 600, false},
    {"AnotherHostWithinAShortLease", true, 30, 60, false},
    {"AnotherHostPastAShortLease", true, 90, 60, true},
    // This host's holders are looked at, not leased: a running one keeps its number.
    {"ThisHostPastTheLease", false, 700, 600, false},
};

// Engines crossed with lease cases; not a StoreTest, so each case makes its own folder and store.
class LeaseTest : public testing::TestWithParam<std::tuple<Engine, LeaseCase>> {};

TEST_P(LeaseTest, TheNextReservationRetiresAnotherHostsNumberPastItsLease) {
  const auto& [engine, c] = GetParam();
  TempFolder place;
  std::string error;
  const std::unique_ptr<Store> store = engine.open(place, error);
  ASSERT_TRUE(store) << error;
  // Two pools each get their number 1 held by the same holder; line2 checks that only the pool
  // being reserved from is swept.
  for (const char* pool : {"line1", "line2"}) {
    ASSERT_EQ(store->EnsureCounterPool({pool, 1, 1, std::nullopt}, error), PoolCheck::Created);
  }
  station::ProcessIdentity holder = station::ThisProcess();
  if (c.otherHost) holder.host = "another-station";
  for (const char* pool : {"line1", "line2"}) {
    ASSERT_TRUE(store->Reserve(pool, Holding(holder), error)) << error;
  }
  if (c.age > 0) {
    // Backdates every reservation's `changed` time with raw SQL, so the reservations look `age`
    // seconds old. An age of 0 leaves the time as written.
    ASSERT_EQ(engine.execute(place, "UPDATE serials SET changed = '" + UtcAgo(c.age) + "'"), "");
  }

  std::vector<PartRecord> told;
  // The lease length, a maker for the record of each retirement, and a list that `told` receives
  // entries in; the test expects one entry per lease record.
  store->SetLease({c.lease,
                   [](const Reservation& reservation, const Holder& held) {
                     PartRecord record = Record(UtcAgo(0), std::to_string(reservation.number));
                     record.result = PartResult::Error;
                     record.reason = "lease of " + held.process.host + " " + reservation.pool;
                     return record;
                   },
                   &told});
  const auto next = store->Reserve("line1", Holding(station::ThisProcess()), error);
  ASSERT_TRUE(next) << error;
  // Retired, 1 is gone for good; not retired, it is still held. Either way the next number is 2.
  EXPECT_EQ(next->number, 2u) << "a retired number is never given again";

  std::vector<station::PoolSummary> pools;
  ASSERT_TRUE(store->Pools(std::nullopt, pools, error)) << error;
  ASSERT_EQ(pools.size(), 2u);
  // pools[0] is line1; when the lease fired, 1 is retired and only the new 2 is pending.
  EXPECT_EQ(pools[0].retired, c.retired ? 1 : 0);
  EXPECT_EQ(pools[0].pending, c.retired ? 1 : 2);
  // Only the pool reserved from is looked at.
  EXPECT_EQ(pools[1].pending, 1);
  std::vector<PartRecord> records;
  ASSERT_TRUE(store->Records("", records, error)) << error;
  std::vector<std::string> reasons;
  for (const PartRecord& record : records) reasons.push_back(record.value + " " + record.reason);
  const std::vector<std::string> expected =
      c.retired ? std::vector<std::string>{"1 lease of another-station line1"}
                : std::vector<std::string>{};
  EXPECT_EQ(reasons, expected);
  ASSERT_EQ(told.size(), expected.size());
}

// Test names join engine and case, such as sqlite_AnotherHostPastTheLease; both parts use only
// letters and underscores, as Google Test requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Engines, LeaseTest,
                         testing::Combine(testing::ValuesIn(kEngines), testing::ValuesIn(kLeases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// A part's fields settled with its record in one transaction: every reservation ends its own
// way and the record is added, or, when any of them is no longer pending, nothing changes.
TEST_P(StoreTest, APartsFieldsSettleWithItsRecordAllOrNothing) {
  // All three cases share one store in turn, so each is checked by how the counts change rather
  // than by their absolute values.
  const struct {
    const char* name;
    bool macSettledBefore;  // the second field's number was settled already
    Settlement serial;
    Settlement mac;
  } cases[] = {
      {"PassedBothUsed", false, Settlement::Used, Settlement::Used},
      {"OneReachedOneNot", false, Settlement::Retired, Settlement::Free},
      {"TheSecondNoLongerPending", true, Settlement::Used, Settlement::Used},
  };
  // Both pools are unbounded, so the dereferenced Draw results below always hold a number.
  MakePool({"line1", 1, 1, std::nullopt});
  MakePool({"macs", 100, 1, std::nullopt});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const station::PoolSummary serialsBefore = Summary();
    const station::PoolSummary macsBefore = Summary("macs");
    const std::size_t recordsBefore = Records().size();
    const std::uint64_t serial = *Draw();
    const std::uint64_t mac = *Draw("macs");
    std::string error;
    if (c.macSettledBefore) {
      // Settling the mac number first means SettleAll finds it no longer pending and must refuse
      // the whole set.
      ASSERT_TRUE(store_->Settle({"macs", mac}, Settlement::Retired, nullptr, error)) << error;
    }
    PartRecord record = Record("2026-03-01T10:00:00.250Z", std::to_string(serial));
    // The record names both fields with their pools and numbers; it is stored only if both
    // settlements go through.
    record.fields = "0x7F0:line1=" + std::to_string(serial) + ";0x7E0:macs=" + std::to_string(mac);
    const bool settled = Reopen()->SettleAll(
        {{{"line1", serial}, c.serial}, {{"macs", mac}, c.mac}}, &record, error);
    // Maps a settlement to the summary count it should raise.
    const auto count = [](const station::PoolSummary& summary, Settlement settlement) {
      return settlement == Settlement::Used   ? summary.used
             : settlement == Settlement::Free ? summary.freeAgain
                                              : summary.retired;
    };
    if (c.macSettledBefore) {
      EXPECT_FALSE(settled);
      EXPECT_NE(error.find("is no longer pending"), std::string::npos) << error;
      // The serial's reservation is still pending after the refusal, and no record was added.
      EXPECT_EQ(Summary().pending, serialsBefore.pending + 1) << "the first field was settled";
      EXPECT_EQ(Records().size(), recordsBefore) << "the record of a refused settlement was kept";
      // Freed here so no serial stays pending; the later cases expect both pools to have nothing
      // pending after a successful SettleAll.
      Settle(serial, Settlement::Free);
      continue;
    }
    ASSERT_TRUE(settled) << error;
    EXPECT_EQ(count(Summary(), c.serial), count(serialsBefore, c.serial) + 1);
    EXPECT_EQ(count(Summary("macs"), c.mac), count(macsBefore, c.mac) + 1);
    // Only holds if each earlier case left nothing pending, which is why the refused case frees
    // its serial.
    EXPECT_EQ(Summary().pending + Summary("macs").pending, 0);
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), recordsBefore + 1);
    EXPECT_EQ(records.back(), station::CsvLine(record));
  }
}

// A record sent again after a crash between sending and forgetting it is stored once; a number
// that a lease retired meanwhile stays retired, and the part's record is stored still.
TEST_P(StoreTest, ADeliveredRecordSettlesItsNumberOnce) {
  MakePool({"line1", 1, 1, std::nullopt});
  Draw();
  Draw();
  PartRecord first = Record("2026-03-01T10:00:00.250Z", "1");
  first.result = PartResult::Pass;
  std::string error;
  for (int i = 0; i < 2; ++i) {
    // Each delivery goes through a fresh handle, as a restarted station would. The repeat succeeds
    // but adds no second record and does not settle 1 again.
    ASSERT_TRUE(Reopen()->Deliver(Reservation{"line1", 1}, Settlement::Used, first, error))
        << error;
  }
  // Retires 2 before its record arrives; Deliver then still succeeds and stores the record, but 2
  // stays retired instead of becoming used.
  Settle(2, Settlement::Retired);
  PartRecord second = Record("2026-03-01T10:00:01.000Z", "2");
  second.result = PartResult::Pass;
  ASSERT_TRUE(store_->Deliver(Reservation{"line1", 2}, Settlement::Used, second, error)) << error;
  const station::PoolSummary summary = Summary();
  EXPECT_EQ(summary.used, 1);
  EXPECT_EQ(summary.retired, 1);
  EXPECT_EQ(summary.pending, 0);
  EXPECT_EQ(Records(), (std::vector<std::string>{station::CsvLine(first),
                                                 station::CsvLine(second)}));
  // 1 is used and 2 retired, so the counter gives 3.
  EXPECT_EQ(Draw(), 3u);
}

// A number back in the pool may be given again; one still held, never.
TEST_P(StoreTest, TwoHandlesOnOneStoreNeverShareANumber) {
  MakePool({"line1", 1, 1, std::nullopt});
  const std::unique_ptr<Store> second = Reopen();
  // A number may be taken again only after it leaves this set.
  std::set<std::uint64_t> numbers;  // held now
  std::string error;
  for (int i = 0; i < 20; ++i) {
    // The two handles take turns, so consecutive reservations come from different handles.
    Store& store = i % 2 == 0 ? *store_ : *second;
    const auto reservation = store.Reserve("line1", Holding(station::ThisProcess()), error);
    ASSERT_TRUE(reservation) << error;
    // insert fails when a number still held is handed out a second time.
    EXPECT_TRUE(numbers.insert(reservation->number).second) << reservation->number;
    // Reservations 0, 3, 6 and so on go back at once, so later reservations from either handle may
    // get them again.
    if (i % 3 == 0) {
      ASSERT_TRUE(store.Settle(*reservation, Settlement::Free, nullptr, error)) << error;
      numbers.erase(reservation->number);
    }
  }
}

// Stations reserving from one pool at the same moment, each through its own handle.
TEST_P(StoreTest, HandlesReservingAtOnceNeverShareANumber) {
  MakePool({"line1", 1, 1, std::nullopt});
  constexpr int kHandles = 4;
  constexpr int kEach = 40;
  std::vector<std::unique_ptr<Store>> stores;
  // One handle per thread. Each thread writes only its own entries of `kept` and `errors`, and the
  // main thread reads them only after joining.
  for (int i = 0; i < kHandles; ++i) stores.push_back(Reopen());
  std::vector<std::vector<std::uint64_t>> kept(kHandles);
  std::vector<std::string> errors(kHandles);
  std::vector<std::thread> threads;
  for (int i = 0; i < kHandles; ++i) {
    threads.emplace_back([&, i] {
      Store& store = *stores[i];
      // Stops at a thread's first error, so errors[i] keeps that first message.
      for (int n = 0; n < kEach && errors[i].empty(); ++n) {
        const auto reservation =
            store.Reserve("line1", Holding(station::ThisProcess()), errors[i]);
        if (!reservation) break;
        // Every third goes back for another to take.
        const Settlement settlement = n % 3 == 0 ? Settlement::Free : Settlement::Used;
        // A number is counted only when its Used settlement succeeded; freed ones may go to
        // another handle, so they are not counted.
        if (store.Settle(*reservation, settlement, nullptr, errors[i]) &&
            settlement == Settlement::Used) {
          kept[i].push_back(reservation->number);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::uint64_t> used;
  std::size_t count = 0;
  for (int i = 0; i < kHandles; ++i) {
    EXPECT_EQ(errors[i], "") << "handle " << i;
    count += kept[i].size();
    used.insert(kept[i].begin(), kept[i].end());
  }
  // Duplicates collapse in the set, so a smaller set than the total means two handles used the
  // same number.
  EXPECT_EQ(used.size(), count) << "a number was used twice";
  EXPECT_EQ(Summary().used, static_cast<int>(count));
}

using Value = std::vector<std::uint8_t>;
// Four values; the third is only two bytes, so the values need not share one length.
const std::vector<Value> kMacs = {{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01},
                                  {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02},
                                  {'A', 'B'},
                                  {0x02, 0x00, 0x5E, 0x10, 0x00, 0x04}};
// The second field equals the number of values here. The test below changes either field by one to
// get Different.
const station::ListIdentity kMacsList{0x12345678, 4};

TEST_P(StoreTest, AListPoolIsCreatedOnceAndOnlyTheSameListNamesItAgain) {
  std::string error;
  EXPECT_EQ(store_->EnsureListPool("macs", kMacsList, kMacs, error), PoolCheck::Created) << error;
  // Only the identity is compared once the pool exists, so the reopened handle can pass no values
  // at all.
  EXPECT_EQ(Reopen()->EnsureListPool("macs", kMacsList, {}, error), PoolCheck::Same) << error;
  for (const station::ListIdentity& other :
       {station::ListIdentity{0x12345679, 4}, station::ListIdentity{0x12345678, 5}}) {
    EXPECT_EQ(store_->EnsureListPool("macs", other, kMacs, error), PoolCheck::Different);
  }
  // A counter pool and a list pool never pass for each other.
  MakePool({"line1", 0, 1, 3});
  EXPECT_EQ(store_->EnsureListPool("line1", kMacsList, kMacs, error), PoolCheck::Different);
  EXPECT_EQ(store_->EnsureCounterPool({"macs", 0, 1, 3}, error), PoolCheck::Different);
  station::ListIdentity found;
  EXPECT_EQ(store_->FindListPool("macs", found, error), PoolCheck::Same);
  EXPECT_EQ(found, kMacsList);
  EXPECT_EQ(store_->FindListPool("line1", found, error), PoolCheck::Different);
  EXPECT_EQ(store_->FindListPool("none", found, error), PoolCheck::Missing);
  for (std::uint64_t position = 0; position < kMacs.size(); ++position) {
    // Each value is read back at its position through a fresh handle, as stored at creation.
    EXPECT_EQ(Reopen()->ListValue("macs", position, error), kMacs[position]) << error;
  }
  // Positions run from 0 to 3, so 4 is past the end: an empty result and this exact message.
  EXPECT_EQ(store_->ListValue("macs", 4, error), std::nullopt);
  EXPECT_EQ(error, "there is no value at position 4 of the list pool 'macs'");
}

// A list's numbers are its positions: the counter's protocol gives them in the file's order,
// a failed part's one first again, and none twice.
TEST_P(StoreTest, AListPoolsPositionsFollowTheAllocationProtocol) {
  std::string error;
  ASSERT_EQ(store_->EnsureListPool("macs", kMacsList, kMacs, error), PoolCheck::Created) << error;
  // The first number of a list pool is position 0.
  EXPECT_EQ(store_->NextNumber("macs", error), 0u);
  EXPECT_EQ(Draw("macs"), 0u);
  EXPECT_EQ(Draw("macs"), 1u);
  EXPECT_EQ(Draw("macs"), 2u);
  for (const auto& [number, settlement] :
       {std::pair{0u, Settlement::Retired}, {2u, Settlement::Free}, {1u, Settlement::Free}}) {
    ASSERT_TRUE(store_->Settle({"macs", number}, settlement, nullptr, error)) << error;
  }
  // 1 comes before 2 although 2 was freed first; 0, retired, never comes back.
  EXPECT_EQ(Draw("macs"), 1u);  // the earliest back in the pool
  EXPECT_EQ(Draw("macs"), 2u);
  EXPECT_EQ(Draw("macs"), 3u);
  // After 3, the fourth and last position, the list is used up; this is not an error.
  EXPECT_EQ(Draw("macs"), std::nullopt);
  EXPECT_EQ(store_->NextNumber("macs", error), std::nullopt);
  EXPECT_EQ(error, "");
  const station::PoolSummary summary = Summary("macs");
  EXPECT_EQ(summary.list, kMacsList);
  EXPECT_EQ(summary.next, std::nullopt);
  EXPECT_EQ(summary.retired, 1);
  // 1, 2 and 3 are still pending and nothing is next.
  EXPECT_EQ(summary.pending, 3);
  // No pool "line1" exists in this case, so Summary returns its empty default, which carries no
  // list.
  EXPECT_EQ(Summary("line1").list, std::nullopt);
}

// Stations starting together on a new list pool import it once.
TEST_P(StoreTest, HandlesCreatingOneListPoolAtOnceImportItOnce) {
  constexpr int kHandles = 4;
  std::vector<Value> values;
  for (int i = 0; i < 500; ++i) {
    // Four bytes per value, the last two from i's high and low bytes: i = 499 gives 0x01 and 0xF3,
    // so all 500 values differ.
    values.push_back({0x02, 0x00, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
  }
  const station::ListIdentity list{0xCAFE, values.size()};
  std::vector<std::unique_ptr<Store>> stores;
  for (int i = 0; i < kHandles; ++i) stores.push_back(Reopen());
  std::vector<PoolCheck> checks(kHandles);
  std::vector<std::string> errors(kHandles);
  std::vector<std::thread> threads;
  for (int i = 0; i < kHandles; ++i) {
    threads.emplace_back(
        [&, i] { checks[i] = stores[i]->EnsureListPool("big", list, values, errors[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  // Exactly one handle may import the list; the others must find it already there and identical.
  std::multiset<PoolCheck> seen(checks.begin(), checks.end());
  EXPECT_EQ(seen.count(PoolCheck::Created), 1u) << errors[0] << errors[1];
  EXPECT_EQ(seen.count(PoolCheck::Same), kHandles - 1u);
  std::string error;
  // Position 499 is the last value, so the whole list was imported; 500 is past its end.
  EXPECT_EQ(store_->ListValue("big", 499, error), values[499]) << error;
  EXPECT_EQ(store_->ListValue("big", 500, error), std::nullopt);
}

// The shift of a station and job: begun on first use, its counts kept with the records.

std::optional<station::Shift> Found(Store& store, const std::string& station = "line1-a",
                                    const std::string& job = "") {
  std::string error;
  // Only looks for a shift; an empty result with an empty error means none has begun.
  std::optional<station::Shift> shift = store.FindShift(station, job, error);
  EXPECT_EQ(error, "");
  return shift;
}

station::Shift Counts(std::int64_t passed, std::int64_t failed, std::int64_t stopped,
                      const std::optional<station::Shift>& shift) {
  // Copies the start time from the shift being checked, so a comparison tests only the three
  // counts; with no shift, the expected start is empty.
  return {shift ? shift->started : "", passed, failed, stopped};
}

TEST_P(StoreTest, AShiftBeginsOnFirstUseAndCountsEachRecordsPartByItsOutcome) {
  EXPECT_EQ(Found(*store_), std::nullopt);
  std::string error;
  // CurrentShift begins the shift when there is none, with all counts at zero.
  const std::optional<station::Shift> begun = store_->CurrentShift("line1-a", "", error);
  ASSERT_TRUE(begun) << error;
  EXPECT_EQ(*begun, Counts(0, 0, 0, begun));
  // Started within the last minute; the strings compare as times because both use UtcAgo's format.
  EXPECT_GE(begun->started, UtcAgo(60));
  // Each outcome and what it adds, as the station counts its parts: an unplugged part or one
  // that never answered failed (its result is an error, or stopped by --timeout); the station's
  // fault is no part's. A record of an older version, without an outcome, counts by its result.
  const struct {
    PartResult result;
    const char* outcome;
    station::Shift after;
  } cases[] = {
      {PartResult::Pass, "pass", Counts(1, 0, 0, begun)},
      {PartResult::Fail, "mismatch", Counts(1, 1, 0, begun)},
      {PartResult::Stopped, "stopped", Counts(1, 1, 1, begun)},
      {PartResult::Error, "station_fault", Counts(1, 1, 1, begun)},
      {PartResult::Error, "unplugged", Counts(1, 2, 1, begun)},
      {PartResult::Stopped, "no_answer", Counts(1, 3, 1, begun)},
      {PartResult::Pass, "", Counts(2, 3, 1, begun)},
      {PartResult::Error, "", Counts(2, 3, 1, begun)},
      {PartResult::Stopped, "", Counts(2, 3, 2, begun)},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each record gets a value of its own, 1 through 9.
    PartRecord record = Record(UtcAgo(0), std::to_string(++n));
    record.result = c.result;
    // A station_fault Error adds nothing, while unplugged (an Error) and no_answer (a Stopped) add
    // a failed part. With no outcome, Pass and Stopped count as themselves and Error adds nothing.
    record.outcome = c.outcome;
    ASSERT_TRUE(store_->AddRecord(record, error)) << error;
    EXPECT_EQ(Found(*store_), c.after) << PartResultName(c.result) << " " << c.outcome;
  }
  // Another station, or another job of this one, keeps a shift of its own.
  PartRecord other = Record(UtcAgo(0), "x");
  other.result = PartResult::Pass;
  // The same station with another job, then another station with no job: neither touches the
  // counts of line1-a's shift with no job.
  other.job = "/srv/jobs/b.job";
  ASSERT_TRUE(store_->AddRecord(other, error)) << error;
  other.station = "line1-b";
  other.job.clear();
  ASSERT_TRUE(store_->AddRecord(other, error)) << error;
  EXPECT_EQ(Found(*store_), Counts(2, 3, 2, begun));
  const std::optional<station::Shift> otherJob = Found(*store_, "line1-a", "/srv/jobs/b.job");
  // Each of them has a shift of its own with one pass.
  EXPECT_EQ(otherJob, Counts(1, 0, 0, otherJob));
  const std::optional<station::Shift> otherStation = Found(*store_, "line1-b");
  EXPECT_EQ(otherStation, Counts(1, 0, 0, otherStation));
}

// Settle and Deliver count as AddRecord does: a record delivered twice counts once.
TEST_P(StoreTest, ASettledOrDeliveredRecordCountsOnce) {
  MakePool({"line1", 1, 1, std::nullopt});
  Draw();
  Draw();
  PartRecord first = Record("2026-03-01T10:00:00.250Z", "1");
  first.result = PartResult::Pass;
  // A passing record settled through Settle adds one passed part.
  Settle(1, Settlement::Used, &first);
  PartRecord second = Record("2026-03-01T10:00:01.000Z", "2");
  std::string error;
  // Record's default result is Fail, so this adds one failed part; the second delivery is a repeat
  // and adds nothing.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(store_->Deliver(Reservation{"line1", 2}, Settlement::Retired, second, error))
        << error;
  }
  const std::optional<station::Shift> shift = Found(*store_);
  EXPECT_EQ(shift, Counts(1, 1, 0, shift));
}

// A record the store refuses counts nothing: the count goes with the record or not at all.
TEST_P(StoreTest, ARecordThatIsNotAddedIsNotCounted) {
  std::string error;
  PartRecord record = Record(UtcAgo(0), "1");
  record.result = PartResult::Pass;
  // Added before the refusal is installed, so this record and its one pass stay.
  ASSERT_TRUE(store_->AddRecord(record, error)) << error;
  // Installs the engine's refusal SQL behind the store's back; from now on any record whose value
  // is 'refused' is rejected.
  ASSERT_EQ(GetParam().execute(place_, GetParam().refuseValue), "");
  MakePool({"line1", 1, 1, std::nullopt});
  Draw();
  record.value = "refused";
  // AddRecord, Settle and Deliver all fail on the refused record, so the count stays at one pass.
  EXPECT_FALSE(store_->AddRecord(record, error));
  EXPECT_FALSE(store_->Settle({"line1", 1}, Settlement::Used, &record, error));
  EXPECT_FALSE(store_->Deliver(Reservation{"line1", 1}, Settlement::Used, record, error));
  EXPECT_EQ(Records().size(), 1u);
  const std::optional<station::Shift> shift = Found(*store_);
  EXPECT_EQ(shift, Counts(1, 0, 0, shift));
}

// Another handle on the store, as the next run of the station, goes on with the same shift;
// a new shift starts at zero and the records stay.
TEST_P(StoreTest, AShiftGoesOnAcrossHandlesUntilANewOneBegins) {
  std::string error;
  PartRecord record = Record(UtcAgo(0), "1");
  record.result = PartResult::Pass;
  ASSERT_TRUE(store_->AddRecord(record, error)) << error;
  const std::optional<station::Shift> first = Found(*store_);
  ASSERT_TRUE(first);
  const std::unique_ptr<Store> next = Reopen();
  ASSERT_TRUE(next);
  // The second handle, like the next run of the station, finds the same shift and does not begin
  // another.
  EXPECT_EQ(next->CurrentShift("line1-a", "", error), first) << error;
  record.result = PartResult::Fail;
  ASSERT_TRUE(next->AddRecord(record, error)) << error;
  // A failure added through the second handle shows in the first handle's view.
  EXPECT_EQ(Found(*store_), Counts(1, 1, 0, first));

  // NewShift begins at zero and replaces the current shift for both handles. The three records
  // written stay in the store.
  const std::optional<station::Shift> fresh = next->NewShift("line1-a", "", error);
  ASSERT_TRUE(fresh) << error;
  EXPECT_EQ(*fresh, Counts(0, 0, 0, fresh));
  EXPECT_EQ(Found(*store_), fresh);
  record.result = PartResult::Stopped;
  ASSERT_TRUE(store_->AddRecord(record, error)) << error;
  // The Stopped added through the first handle counts in the new shift.
  EXPECT_EQ(Found(*next), Counts(0, 0, 1, fresh));
  EXPECT_EQ(Records().size(), 3u);
}

// Showing the store (records, serials) begins no shift.
TEST_P(StoreTest, AStoreOpenedOnlyToReadBeginsNoShift) {
  std::string error;
  // Opens the store SetUp already made, but only to read.
  const std::unique_ptr<Store> reader = GetParam().openReadOnly(place_, error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(Found(*reader), std::nullopt);
  // Beginning a shift is a write, so the read-only handle fails with an error instead of beginning
  // one.
  EXPECT_EQ(reader->CurrentShift("line1-a", "", error), std::nullopt);
  EXPECT_NE(error, "");
  EXPECT_EQ(reader->NewShift("line1-a", "", error), std::nullopt);
  // The failed attempts left no shift behind for the writing handle to find.
  EXPECT_EQ(Found(*store_), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, testing::ValuesIn(kEngines),
                         [](const testing::TestParamInfo<Engine>& info) {
                           // Names each instance by its engine alone.
                           return std::string(info.param.name);
                         });

// A process's identity: the pid alone does not tell a later process from the one that held
// the number.
TEST(ProcessIdentity, ARunningProcessIsToldFromAGoneOrReusedOne) {
  // The identity carries a start time next to the pid, so a later process that reuses the pid is
  // told apart from this one.
  const station::ProcessIdentity self = station::ThisProcess();
  EXPECT_GT(self.startTime, 0u);
  EXPECT_TRUE(station::IsRunning(self));
  station::ProcessIdentity reused = self;
  // Same pid, but a different start time: IsRunning reports it as not running.
  reused.startTime += 1;
  EXPECT_FALSE(station::IsRunning(reused));
  station::ProcessIdentity otherBoot = self;
  otherBoot.boot = "00000000-0000-0000-0000-000000000000";
  EXPECT_FALSE(station::IsRunning(otherBoot));

#ifdef _WIN32
  // Another process: this program again, held before its first instruction.
  wchar_t program[MAX_PATH] = {};
  // Starts this same executable suspended, so the child runs no code while its identity is looked
  // up.
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                             nullptr, &startup, &child));
  const station::ProcessIdentity running = station::ProcessWithId(child.dwProcessId);
  EXPECT_TRUE(station::IsRunning(running));
  // Waits for the end before checking, so IsRunning is not asked about a process still being torn
  // down.
  TerminateProcess(child.hProcess, 1);
  WaitForSingleObject(child.hProcess, INFINITE);
  // Ended, though a handle on it still holds its id: it does no more work.
  EXPECT_FALSE(station::IsRunning(running));
  // Closing the last handles releases the id; the identity must still read as not running.
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_FALSE(station::IsRunning(running));
#else
  const pid_t child = fork();
  // The child waits for a signal; _exit skips atexit handlers and static destructors, so the test
  // runner's teardown never runs in the child.
  if (child == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const station::ProcessIdentity running = station::ProcessWithId(child);
  EXPECT_TRUE(station::IsRunning(running));
  // SIGKILL cannot be caught, so pause never returns.
  kill(child, SIGKILL);
  // Killed but not yet waited for: it does no more work.
  for (int i = 0; i < 1000 && station::IsRunning(running); ++i) usleep(1000);
  EXPECT_FALSE(station::IsRunning(running));
  // Reaps the child, so its pid may be reused; the start time keeps the identity from matching a
  // new process.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(station::IsRunning(running));
#endif
}

}  // namespace
