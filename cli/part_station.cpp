/*
 * Keeps the station's account of each programmed part, in a PostgreSQL or SQLite store and
 * optionally in a records file. The constructor fills the record's fixed fields. Open then chooses
 * and opens the store, retires numbers whose holding processes have ended, and checks the pool.
 * Draw, FromCommand or Keep supplies the part's serial. Finish stores the record: it settles the
 * reservation Draw made, or else adds a plain record, and then appends the record to the records
 * file. Open must succeed before Draw or Finish can use the store.
 */
#include "cli/part_station.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/exit_status.h"
#include "station/postgres_store.h"
#include "station/process_identity.h"
#include "station/record_format.h"
#include "station/serial_command.h"
#include "station/sqlite_store.h"
#include "station/store_place.h"

namespace cli {
namespace {

// The buffer starts zeroed and gethostname gets one byte less than its size, so the name stays
// terminated even if it is cut short. A failed call or an empty name gives "localhost".
std::string HostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
  return host;
}

// Falls back in order: the terminal's login name, the effective user's passwd entry, the USER
// variable, and finally the effective uid as text (uid 1000 gives "1000").
std::string LoginName() {
  char name[256] = {};
  if (getlogin_r(name, sizeof name) == 0 && name[0] != '\0') return name;
  if (const passwd* user = getpwuid(geteuid()); user != nullptr && user->pw_name != nullptr) {
    return user->pw_name;
  }
  if (const char* user = std::getenv("USER"); user != nullptr && user[0] != '\0') return user;
  return std::to_string(geteuid());
}

// A pool with start 100, step 1 and end 999 gives "from 100 step 1 to 999". Without an end it
// gives "from 100 step 1, no end".
std::string PoolText(const station::CounterPool& pool) {
  return "from " + std::to_string(pool.start) + " step " + std::to_string(pool.step) +
         (pool.end ? " to " + std::to_string(*pool.end) : std::string(", no end"));
}

}  // namespace

// HostName and LoginName run even when names are given, because value_or's argument is evaluated
// before the call. started_ is the base from which Finish measures the duration.
PartStation::PartStation(const Options& options)
    : options_(options),
      station_(options.station.stationName.value_or(HostName())),
      operator_(options.station.operatorName.value_or(LoginName())),
      started_(std::chrono::steady_clock::now()) {
  // The record's time is when the station object is made. Finish fills in the result, reason and
  // duration later.
  record_.time = station::UtcNow();
  record_.station = station_;
  record_.operatorName = operator_;
  record_.operation = OperationName(options.operation);
  record_.version = DORVANE_VERSION;
  // Only a pool option sets the pool. FromCommand and Keep clear it again, because their values
  // come from no pool.
  if (options.station.pool) record_.pool = *options.station.pool;
}

// Returns 0 or the exit status to end with. `create` is passed to the store opener and also allows
// the default folder to be made.
int PartStation::Open(FILE* err, bool create) {
  std::string error;
  const bool chosen = options_.station.database.has_value();
  // If no default path can be found, path_ stays empty and `error` says why. No store is opened
  // and the refusal below reports it.
  path_ = chosen ? *options_.station.database : station::DefaultStorePath(error);
  // Only the default place is made; a chosen file's folder must be there, so a mistyped path
  // starts no second store.
  if (chosen && station::IsPostgresConnection(path_)) {
    // From here on the server is named by what libpq resolved, never with its password.
    const std::string connection = path_;
    // path_ is both the source and an output of the call, so the connection text is copied first.
    store_ = station::OpenPostgresStore(connection, create, path_, error);
  } else if (!path_.empty() &&
             (chosen || !create || station::CreateFoldersFor(path_, error))) {
    // This runs for a chosen non-PostgreSQL path, or the default path once its folders exist or
    // when nothing is to be created.
    store_ = station::OpenSqliteStore(path_, create, error);
  }
  if (!store_) {
    std::fprintf(err, "dorvane-cli: cannot use the station database '%s': %s\n", path_.c_str(),
                 error.c_str());
    return kExitRefused;
  }
  // The records file is opened only after the store, so a store refusal takes precedence over a
  // file error.
  if (options_.station.recordsFile) {
    recordFile_.emplace();
    if (!recordFile_->Open(*options_.station.recordsFile, error)) {
      std::fprintf(err, "dorvane-cli: cannot write the records file '%s': %s\n",
                   options_.station.recordsFile->c_str(), error.c_str());
      return kExitFile;
    }
  }
  // Numbers whose holders ended without settling them: the part may carry one, so it is never
  // given again.
  std::vector<station::PartRecord> retired;
  const station::ProcessIdentity self = station::ThisProcess();
  // The callback builds a record for each reservation retired on this host whose process is no
  // longer running. It keeps the record for reporting and hands it back to the store. A negative
  // count means the store failed.
  const int count = store_->RetireAbandoned(
      self.host, station::IsRunning,
      [&](const station::Reservation& reservation, const station::Holder& holder) {
        retired.push_back(RetirementRecord(reservation, holder));
        return retired.back();
      },
      error);
  if (count < 0) {
    std::fprintf(err, "dorvane-cli: cannot use the station database '%s': %s\n", path_.c_str(),
                 error.c_str());
    return kExitRefused;
  }
  // Each retirement is printed and then appended. If the records file fails, Open stops with
  // kExitFile.
  for (const station::PartRecord& record : retired) {
    std::fprintf(err, "dorvane-cli: %s\n", record.reason.c_str());
    if (!Append(record, err)) return kExitFile;
  }
  // The pool is checked only when one was named.
  return options_.station.pool ? CheckPool(err) : 0;
}

// The record keeps the old holder's station, operator, programmer and operation rather than this
// station's. For number 1042 and pid 3117, the reason reads "number 1042 of the pool '…' retired:
// … (process 3117 ended without a result)".
station::PartRecord PartStation::RetirementRecord(const station::Reservation& reservation,
                                                  const station::Holder& holder) const {
  station::PartRecord record;
  record.time = station::UtcNow();
  record.station = holder.station;
  record.operatorName = holder.operatorName;
  record.programmer = holder.programmer;
  record.operation = holder.operation;
  record.pool = reservation.pool;
  record.value = std::to_string(reservation.number);
  record.result = station::PartResult::Error;
  record.reason = "number " + record.value + " of the pool '" + reservation.pool +
                  "' retired: the outcome of its part is unknown (process " +
                  std::to_string(holder.process.pid) + " ended without a result)";
  record.version = DORVANE_VERSION;
  return record;
}

// With a start value, the pool is created or compared against the given parameters. Without one,
// the pool must already exist. Returns 0, kExitUsage or kExitRefused.
int PartStation::CheckPool(FILE* err) {
  const StationOptions& s = options_.station;
  std::string error;
  station::CounterPool stored;
  station::PoolCheck check;
  if (s.start) {
    // Step defaults to 1 and the end may be absent. A start of 100 alone asks for {pool, 100, 1,
    // no end}.
    const station::CounterPool wanted{*s.pool, *s.start, s.step.value_or(1), s.end};
    check = store_->EnsureCounterPool(wanted, error);
    if (check == station::PoolCheck::Different) {
      store_->FindCounterPool(*s.pool, stored, error);
      std::fprintf(err,
                   "dorvane-cli: the pool '%s' exists with other parameters (%s); give the same "
                   "ones, or only --serial-pool\nTry 'dorvane-cli --help'\n",
                   s.pool->c_str(), PoolText(stored).c_str());
      return kExitUsage;
    }
  } else {
    // Only the pool's name is given here, so any stored parameters are accepted.
    check = store_->FindCounterPool(*s.pool, stored, error);
    if (check == station::PoolCheck::Missing) {
      std::fprintf(err,
                   "dorvane-cli: there is no pool '%s' in '%s' yet; create it with "
                   "--serial-start N\nTry 'dorvane-cli --help'\n",
                   s.pool->c_str(), path_.c_str());
      return kExitUsage;
    }
  }
  // A failure from either the ensure or the find branch is a database refusal.
  if (check == station::PoolCheck::Failed) {
    std::fprintf(err, "dorvane-cli: cannot use the station database '%s': %s\n", path_.c_str(),
                 error.c_str());
    return kExitRefused;
  }
  return 0;
}

// Peeks at the next number, checks that it fits the serial field, reserves a number, then lays out
// the reserved one. On success `laid` holds the bytes and 0 is returned. Otherwise refusal_ keeps
// the reason for Finish.
int PartStation::Draw(const std::string& programmer, std::vector<std::uint8_t>& laid,
                      FILE* err) {
  const std::string& pool = *options_.station.pool;
  const station::SerialField& field = *options_.station.serial;
  std::string error;
  const auto refuse = [&](const std::string& reason) {
    // Kept so that Finish can use it as the record's reason when it is given none.
    refusal_ = reason + "; nothing was written";
    std::fprintf(err, "dorvane-cli: %s\n", refusal_.c_str());
    return kExitRefused;
  };
  const auto exhausted = [&] {
    station::CounterPool stored;
    store_->FindCounterPool(pool, stored, error);
    return refuse("the pool '" + pool + "' is exhausted (" + PoolText(stored) + ")");
  };
  // A number that does not fit is refused before it is reserved.
  const std::optional<std::uint64_t> next = store_->NextNumber(pool, error);
  // No number with an empty error means the pool is exhausted. An error text means the database
  // failed.
  if (!next) return error.empty() ? exhausted() : refuse("the station database: " + error);
  if (!station::LayOutSerial(station::SerialValue{*next, {}}, field, error)) {
    return refuse("--serial: " + error + " (the next number of the pool '" + pool + "')");
  }
  station::Holder holder{station::ThisProcess(), station_, operator_, programmer,
                         OperationName(options_.operation)};
  // The reserved number can differ from the one peeked at, since another process may reserve in
  // between. That is why it is laid out again.
  reservation_ = store_->Reserve(pool, holder, error);
  if (!reservation_) return error.empty() ? exhausted() : refuse("the station database: " + error);
  const station::SerialValue value{reservation_->number, {}};
  const auto bytes = station::LayOutSerial(value, field, error);
  if (!bytes) {
    // Another process took the number looked at; this one is no part's.
    std::string ignored;
    // The reservation is freed with no record, and a failure to settle it is not reported.
    // Clearing reservation_ makes Finish add a plain record instead of settling.
    store_->Settle(*reservation_, station::Settlement::Free, nullptr, ignored);
    reservation_.reset();
    return refuse("--serial: " + error + " (the next number of the pool '" + pool + "')");
  }
  // value_ and the record's value are set only once the bytes are final.
  laid = *bytes;
  value_ = value;
  record_.value = station::SerialText(value);
  return 0;
}

int PartStation::FromCommand(const std::string& programmer, std::vector<std::uint8_t>& laid,
                             FILE* err) {
  // A command's value belongs to no pool. Its SerialValue carries bytes and no number.
  record_.pool.clear();
  std::string error;
  const auto refuse = [&](const std::string& reason) {
    refusal_ = reason + "; nothing was written";
    std::fprintf(err, "dorvane-cli: %s\n", refusal_.c_str());
    return kExitRefused;
  };
  const auto bytes = station::RunSerialCommand(*options_.station.command, programmer, error);
  if (!bytes) return refuse("the --serial-cmd command " + error);
  const station::SerialValue value{std::nullopt, *bytes};
  const auto fitted = station::LayOutSerial(value, *options_.station.serial, error);
  // The command's bytes must still fit the --serial field, or nothing is written.
  if (!fitted) return refuse("--serial: " + error + " (printed by the --serial-cmd command)");
  laid = *fitted;
  value_ = value;
  record_.value = station::SerialText(value);
  return 0;
}

void PartStation::Keep(const std::vector<std::uint8_t>& bytes) {
  // Uses the given bytes as the part's value, with no pool and no number.
  record_.pool.clear();
  value_ = station::SerialValue{std::nullopt, bytes};
  record_.value = station::SerialText(*value_);
}

bool PartStation::Finish(int status, const std::string& reason, FILE* err) {
  // Stores at most once. Later calls, and calls without an open store, report success without
  // storing anything.
  if (finished_ || !store_) return true;
  finished_ = true;
  record_.result = status == kExitCompleted ? station::PartResult::Pass
                   : status == kExitFailed  ? station::PartResult::Fail
                   : status == kExitStopped ? station::PartResult::Stopped
                                            : station::PartResult::Error;
  // A completed part has no reason. Otherwise the given reason is used, or failing that the
  // refusal kept by Draw or FromCommand.
  record_.reason = status == kExitCompleted ? std::string() : reason.empty() ? refusal_ : reason;
  record_.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
  std::string error;
  bool stored;
  // A reserved number becomes Used on success. Otherwise it is Retired under --serial-on-fail
  // burn, and Free under the default reuse, so it can be given again. The record is stored
  // together with the settlement.
  if (reservation_) {
    const station::Settlement settlement =
        status == kExitCompleted ? station::Settlement::Used
        : options_.station.onFail.value_or(SerialOnFail::Reuse) == SerialOnFail::Burn
            ? station::Settlement::Retired
            : station::Settlement::Free;
    stored = store_->Settle(*reservation_, settlement, &record_, error);
  } else {
    stored = store_->AddRecord(record_, error);
  }
  // failed_ records whether the database or the records file could not be written.
  if (!stored) {
    std::fprintf(err, "dorvane-cli: cannot store the part's record in '%s': %s\n", path_.c_str(),
                 error.c_str());
    failed_ = true;
    return false;
  }
  failed_ = !Append(record_, err);
  return !failed_;
}

bool PartStation::Append(const station::PartRecord& record, FILE* err) {
  // Without a records file there is nothing to append, which counts as success.
  if (!recordFile_) return true;
  std::string error;
  if (recordFile_->Append(record, error)) return true;
  std::fprintf(err, "dorvane-cli: cannot write the records file '%s': %s\n",
               options_.station.recordsFile->c_str(), error.c_str());
  return false;
}

}  // namespace cli
