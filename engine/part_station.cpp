/*
 * Keeps one part's station record and its serial fields. It works with a store (PostgreSQL or
 * SQLite), an optional records file and a spool folder for records the store could not take. The
 * constructor fills in the record's fixed parts and one Field for each serial source that has a
 * field. Open checks the files, reads the serial lists and opens the store; when `create` is set
 * it also sends the spool, retires abandoned reservations, sets the lease and checks each pool.
 * Draw, FromCommand or Keep then give each field its bytes, and Refuse gives reservations back.
 * Finish completes the record once, settles the reservations and stores the record, or else spools
 * it, then appends it to the records file.
 */
#include "engine/part_station.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/format.h"
#include "engine/exit_status.h"
#include "engine/file_roles.h"
#include "engine/part_log.h"
#include "engine/stop_signals.h"
#include "station/record_format.h"
#include "station/serial_command.h"
#include "store/postgres_store.h"
#include "store/process_identity.h"
#include "store/sqlite_store.h"
#include "store/store_place.h"

namespace engine {
namespace {

// The lease in seconds when the options give none; LeaseRecord tells the same value.
constexpr std::int64_t kDefaultLeaseSeconds = 600;
// How long the --serial-cmd command may run when the options set no time.
constexpr double kCommandSeconds = 10;

std::string HostName() {
  char host[256] = {};
  // The buffer starts zeroed and gethostname is given one byte less, so the name stays terminated
  // even when truncated. A failure or an empty name gives "localhost".
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
  return host;
}

std::string LoginName() {
  char name[256] = {};
  // Tried in turn: the login name, the passwd entry of the effective uid, $USER, and last the
  // numeric uid.
  if (getlogin_r(name, sizeof name) == 0 && name[0] != '\0') return name;
  // The reentrant form: the ports of a station draw their parts' records at once.
  passwd entry{};
  passwd* user = nullptr;
  char buffer[1024];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &user) == 0 && user != nullptr &&
      user->pw_name != nullptr) {
    return user->pw_name;
  }
  if (const char* user = std::getenv("USER"); user != nullptr && user[0] != '\0') return user;
  return std::to_string(geteuid());
}

// Why `path` may be read by others than its owner ("others may read it (mode 0644)"); empty
// when they may not.
std::string ReadableByOthers(const std::string& path) {
  struct stat info{};
  // A stat that fails raises no complaint here.
  if (::stat(path.c_str(), &info) != 0) return {};  // read a moment ago: gone since
  // Only the group and other read bits count; write or execute bits alone pass.
  if ((info.st_mode & (S_IRGRP | S_IROTH)) == 0) return {};
  char mode[8];
  // All permission bits, setuid and sticky included, shown as four octal digits, for example
  // "0644".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return std::string("others than its owner may read it (mode ") + mode + ")";
}

}  // namespace

// A list pool is described by its count and CRC. A counter is described by its start, step and
// end, for example "from 1000 step 1 to 1999", or "from 1000 step 1, no end" when it has no end.
std::string PoolParameters(const station::CounterPool& pool,
                           const std::optional<station::ListIdentity>& list) {
  if (list) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", list->crc);
    return "a list of " + std::to_string(list->count) + (list->count == 1 ? " value" : " values") +
           ", CRC-32 " + crc;
  }
  return "from " + std::to_string(pool.start) + " step " + std::to_string(pool.step) +
         (pool.end ? " to " + std::to_string(*pool.end) : std::string(", no end"));
}

// The station defaults to the host's name and the operator to the login name. started_ uses the
// steady clock, so the recorded duration does not move when the wall clock is set.
PartStation::PartStation(const job::Options& options)
    : options_(options),
      station_(options.station.stationName.value_or(HostName())),
      operator_(options.station.operatorName.value_or(LoginName())),
      started_(std::chrono::steady_clock::now()) {
  record_.time = station::UtcNow();
  record_.station = station_;
  record_.operatorName = operator_;
  record_.operation = job::OperationName(options.operation);
  record_.version = DORVANE_VERSION;
  // Sources without a field get no Field, so indexes into fields_ count only the sources that have
  // one. Each Field points into the options given here, which must outlive the station.
  for (const job::SerialSource& source : options.station.fields) {
    if (!source.field) continue;
    Field field;
    field.source = &source;
    field.pool = source.pool.value_or("");
    fields_.push_back(std::move(field));
  }
  // The record names the first field's pool. Command and kept values clear it later.
  if (!fields_.empty()) record_.pool = fields_.front().pool;
  record_.job = options.job;
  record_.jobSha256 = options.jobSha256;
}

int PartStation::Open(RunOutput& notes, bool create) {
  std::string error;
  // When no database is chosen, the default place is used, and its failure text is left in `error`
  // for the message below.
  const bool chosen = options_.station.database.has_value();
  path_ = chosen ? *options_.station.database : station::DefaultStorePath(error);
  // Only a chosen value can name a PostgreSQL connection; the default place is always a SQLite
  // file.
  const bool postgres = chosen && station::IsPostgresConnection(path_);
  // Before anything runs: the records are no other file of the run.
  std::vector<RoleFile> others = OptionFiles(options_);
  // The default path is added to the files the records must not coincide with.
  if (!chosen && !path_.empty()) others.push_back({"the station database", path_});
  if (const int refused = CheckRecordsFile(options_, others, notes); refused != 0) return refused;
  if (options_.station.passwordJob) {
    // A job file that holds the database password is refused while the group or others may read
    // it.
    if (std::string why = ReadableByOthers(*options_.station.passwordJob); !why.empty()) {
      notes.Failure(base::Format("the job file '%s' holds the station database's password and %s; make it readable by its owner only (chmod 600)",
                   options_.station.passwordJob->c_str(), why.c_str()));
      return kExitRefused;
    }
  }
  // The whole list is read before the store is touched: a bad line changes nothing.
  for (Field& field : fields_) {
    if (!field.source->list) continue;
    const auto length = static_cast<std::size_t>(field.source->field->length);
    // The list is read against the field's length. Any bad list ends Open as a usage error before
    // the store is opened.
    field.list = station::ReadSerialList(*field.source->list, length, error);
    if (!field.list) {
      notes.Failure(base::Format("--serial-list: %s", error.c_str()));
      return kExitUsage;
    }
  }
  // Showing the store only reads it: what a run that programs would change waits for one.
  const station::StoreAccess access =
      create ? station::StoreAccess::ReadWrite : station::StoreAccess::ReadOnly;
  // Only the default place is made; a chosen file's folder must be there, so a mistyped path
  // starts no second store.
  if (postgres) {
    // From here on the server is named by what libpq resolved, never with its password.
    const std::string connection = path_;
    // The connection string is copied first, because path_ is handed to the call again as the name
    // to show from then on.
    store_ = station::OpenPostgresStore(connection, create, path_, error, access);
  } else if (!path_.empty() &&
             (chosen || !create || station::CreateFoldersFor(path_, error))) {
    store_ = station::OpenSqliteStore(path_, create, error, access);
  }
  std::string dataError;
  const std::string data = station::DataFolder(dataError);
  // The spool is set up whether or not the store opens. Without a data folder, the reason is kept
  // for KeepInSpool's message.
  if (data.empty()) {
    spoolError_ = dataError;
  } else {
    spool_ = std::make_unique<station::Spool>(data, path_);
  }
  if (!store_) {
    notes.Failure(base::Format("cannot use the station database '%s': %s", path_.c_str(),
                 error.c_str()));
    // Records still waiting in the spool are told even when the store cannot be used.
    NoteWaiting(notes, create);
    return kExitRefused;
  }
  if (options_.station.recordsFile) {
    recordFile_.emplace();
    if (!recordFile_->Open(*options_.station.recordsFile, error)) {
      notes.Failure(base::Format("cannot %s the records file '%s': %s",
                   recordFile_->Untrusted() ? "use" : "write",
                   options_.station.recordsFile->c_str(), error.c_str()));
      // An untrusted records file is refused; one that cannot be written is a file error.
      return recordFile_->Untrusted() ? kExitRefused : kExitFile;
    }
  }
  if (!create) {
    // The spool is sent and abandoned numbers retired by the next run that programs.
    NoteWaiting(notes, false);
    return 0;
  }
  // The spool first, so that a part that passed is recorded as passed and its number not taken
  // for an abandoned one. One process of the station at a time sends it and retires what is
  // abandoned, so an entry written meanwhile is never missed; a spool that cannot be locked
  // (its folder cannot be made) holds nothing to send.
  std::string lockError;
  // A lock failure is not reported; SendSpool then runs without the lock.
  if (spool_) spool_->Lock(lockError);
  // Any spooled record that cannot be sent refuses the run, so no new part starts before them.
  if (!SendSpool(notes)) {
    NoteWaiting(notes, create);
    return kExitRefused;
  }
  // Numbers whose holders ended without settling them: the part may carry one, so it is never
  // given again.
  std::vector<station::PartRecord> retired;
  const station::ProcessIdentity self = station::ThisProcess();
  // Reservations held by processes on this host that no longer run are retired. The callback
  // builds each record, keeps it for telling after the spool is unlocked, and returns it for the
  // store.
  const int count = store_->RetireAbandoned(
      self.host, station::IsRunning,
      [&](const station::Reservation& reservation, const station::Holder& holder) {
        retired.push_back(RetirementRecord(reservation, holder));
        return retired.back();
      },
      error);
  if (count < 0) {
    notes.Failure(base::Format("cannot use the station database '%s': %s", path_.c_str(),
                 error.c_str()));
    return kExitRefused;
  }
  if (spool_) spool_->Unlock();
  for (const station::PartRecord& record : retired) {
    notes.Note(record.reason);
    // A record that cannot reach the records file ends Open with kExitFile.
    if (!Append(record, notes)) return kExitFile;
  }
  // Reservations held longer than the lease are retired inside later store calls. Their records
  // gather in leased_, which Draw tells and appends after each Reserve.
  store_->SetLease({options_.station.lease.value_or(kDefaultLeaseSeconds),
                    [this](const station::Reservation& reservation, const station::Holder& holder) {
                      return LeaseRecord(reservation, holder);
                    },
                    &leased_});
  // Only pool fields are checked; fields filled by a command or kept from the part have no pool.
  for (std::size_t field = 0; field < fields_.size(); ++field) {
    if (!fields_[field].source->pool) continue;
    if (const int refused = CheckPool(field, notes); refused != 0) return refused;
  }
  return 0;
}

// Each spooled file is delivered with its settlings and then removed. The first failure stops the
// loop and leaves the rest for a later run. Without a spool there is nothing to send.
bool PartStation::SendSpool(RunOutput& notes) {
  if (!spool_) return true;
  std::vector<std::string> files;
  std::string error;
  if (!spool_->Files(files, error)) {
    notes.Failure(base::Format("cannot send the spooled records: %s", error.c_str()));
    return false;
  }
  for (const std::string& file : files) {
    const std::optional<station::SpoolEntry> entry = spool_->Read(file, error);
    if (!entry ||
        !store_->DeliverAll(entry->Settlings(), entry->record, error)) {
      notes.Failure(base::Format("cannot send the spooled record '%s' to '%s': %s",
                   file.c_str(), path_.c_str(), error.c_str()));
      return false;
    }
    const station::PartRecord& record = entry->record;
    notes.Note(base::Format("the record of the part of %s (%s%s%s) waited in the spool and is stored now",
                 record.time.c_str(), station::PartResultName(record.result),
                 record.value.empty() ? "" : ", ", record.value.c_str()));
    if (!spool_->Remove(file, error)) {
      notes.Failure(error);
      return false;
    }
  }
  return true;
}

// Nothing is said when there is no spool, it cannot be listed or it is empty. Otherwise, for
// example: "1 part record ... is not yet in" or "3 part records ... are not yet in".
void PartStation::NoteWaiting(RunOutput& notes, bool part) const {
  std::vector<std::string> files;
  std::string error;
  if (!spool_ || !spool_->Files(files, error) || files.empty()) return;
  notes.Note(base::Format("%zu part record%s in the spool '%s' %s not yet in '%s'%s",
               files.size(), files.size() == 1 ? "" : "s", spool_->Folder().c_str(),
               files.size() == 1 ? "is" : "are", path_.c_str(),
               part ? "; no part starts until they are sent" : ""));
}

bool PartStation::KeepInSpool(const std::vector<station::Settling>& settlings,
                              RunOutput& notes) {
  std::string file;
  // Starts as spoolError_, so that without a spool the failure tells why there was none.
  std::string error = spoolError_;
  // A record with no settlings is spooled as Used and with no reservation. Otherwise the first
  // settling goes into the entry's own reservation and settlement, and the rest into `more`.
  station::SpoolEntry entry{path_, std::nullopt, station::Settlement::Used, {}, record_};
  if (!settlings.empty()) {
    entry.reservation = settlings.front().reservation;
    entry.settlement = settlings.front().settlement;
    entry.more.assign(settlings.begin() + 1, settlings.end());
  }
  if (spool_ && spool_->Write(entry, file, error)) {
    // Unlocks after the write, which is the point Open's SendSpool locked for when this run
    // reaches here.
    spool_->Unlock();
    const char* pending = settlings.empty()      ? ""
                          : settlings.size() == 1 ? "; its number stays pending until then"
                                                  : "; its numbers stay pending until then";
    notes.Note(base::Format("the part's record waits in '%s' and is sent before the next part starts%s",
                 file.c_str(), pending));
    return true;
  }
  notes.Failure(base::Format("cannot keep the part's record in the spool either: %s; the record of this part is lost",
               error.c_str()));
  return false;
}

// Copies the holder's station, operator, programmer and operation. The value is the reserved
// number and the result Error, as the part's outcome is unknown.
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
  std::string what = "number " + record.value;
  station::ListIdentity list;
  std::string error;
  // For a list pool, the record shows the list's value instead of its position.
  if (store_->FindListPool(reservation.pool, list, error) == station::PoolCheck::Same) {
    // A list's position means nothing to anyone: the record holds the value.
    const auto value = store_->ListValue(reservation.pool, reservation.number, error);
    if (value) record.value = station::SerialText({std::nullopt, *value});
    what = "value " + record.value;
  }
  record.result = station::PartResult::Error;
  record.reason = what + " of the pool '" + reservation.pool +
                  "' retired: the outcome of its part is unknown (process " +
                  std::to_string(holder.process.pid) + " ended without a result)";
  record.version = DORVANE_VERSION;
  return record;
}

station::PartRecord PartStation::LeaseRecord(const station::Reservation& reservation,
                                             const station::Holder& holder) const {
  // The same record as a retirement, with a reason that names the host, the process and the lease
  // that was exceeded.
  station::PartRecord record = RetirementRecord(reservation, holder);
  record.reason = "number " + record.value + " of the pool '" + reservation.pool +
                  "' retired: held pending by process " + std::to_string(holder.process.pid) +
                  " on " + holder.process.host + " longer than the lease of " +
                  std::to_string(options_.station.lease.value_or(kDefaultLeaseSeconds)) +
                  " s, the outcome of its part is unknown";
  return record;
}

// Three cases. A --serial-list creates the list pool or must match it. A --serial-start creates
// the counter or must match it. With neither, the pool must already exist, and its kind is found
// from the store. Any store failure refuses the run.
int PartStation::CheckPool(std::size_t index, RunOutput& notes) {
  Field& field = fields_[index];
  const job::SerialSource& s = *field.source;
  std::string error;
  station::CounterPool stored;
  station::PoolCheck check;
  if (field.list) {
    check = store_->EnsureListPool(*s.pool, field.list->identity, field.list->values, error);
    if (check == station::PoolCheck::Different) {
      notes.UsageFailure(base::Format("the pool '%s' exists with other values (%s); '%s' holds %s; give the same list, or only --serial-pool",
                   s.pool->c_str(), StoredPool(*s.pool).c_str(), s.list->c_str(),
                   PoolParameters({}, field.list->identity).c_str()));
      return kExitUsage;
    }
    field.listPool = true;
  } else if (s.start) {
    // The step defaults to 1, and the end may be absent.
    const station::CounterPool wanted{*s.pool, *s.start, s.step.value_or(1), s.end};
    check = store_->EnsureCounterPool(wanted, error);
    if (check == station::PoolCheck::Different) {
      notes.UsageFailure(base::Format("the pool '%s' exists with other parameters (%s); give the same ones, or only --serial-pool",
                   s.pool->c_str(), StoredPool(*s.pool).c_str()));
      return kExitUsage;
    }
  } else {
    check = store_->FindCounterPool(*s.pool, stored, error);
    if (check == station::PoolCheck::Missing) {
      notes.UsageFailure(base::Format("there is no pool '%s' in '%s' yet; create it with --serial-start N or --serial-list FILE",
                   s.pool->c_str(), path_.c_str()));
      return kExitUsage;
    }
    station::ListIdentity list;
    // The pool is a list pool only when a pool of that name exists and the store also finds it as
    // a list.
    field.listPool = check == station::PoolCheck::Same &&
                     store_->FindListPool(*s.pool, list, error) == station::PoolCheck::Same;
    if (field.listPool && s.field->format != station::SerialFormat::Bytes) {
      notes.UsageFailure(base::Format("the pool '%s' is a list pool: it gives bytes, so --serial's FORMAT must be bytes",
                   s.pool->c_str()));
      return kExitUsage;
    }
    // As the options refuse one created with --serial-start, when a part has several fields.
    if (check == station::PoolCheck::Same && !field.listPool && fields_.size() > 1 &&
        s.field->format == station::SerialFormat::Bytes) {
      notes.UsageFailure(base::Format("the pool '%s' is a counter: a counter's format must be `be`, `le`, `dec` or `hex`",
                   s.pool->c_str()));
      return kExitUsage;
    }
  }
  // Failed can come from any of the three branches; the error is the store's.
  if (check == station::PoolCheck::Failed) {
    notes.Failure(base::Format("cannot use the station database '%s': %s", path_.c_str(),
                 error.c_str()));
    return kExitRefused;
  }
  return 0;
}

// The next number is looked at first and laid out to see whether it fits, so a value too long is
// refused before anything is reserved. Reserve then takes a number, which may differ from the one
// looked at, and it is laid out again.
int PartStation::Draw(std::size_t index, const std::string& programmer,
                      std::vector<std::uint8_t>& laid, RunOutput& notes) {
  Field& drawn = fields_[index];
  const std::string& pool = *drawn.source->pool;
  const station::SerialField& field = *drawn.source->field;
  std::string error;
  const auto refuse = [&](const std::string& reason) { return Refuse(reason, notes); };
  const auto exhausted = [&] {
    return refuse("the pool '" + pool + "' is exhausted (" + StoredPool(pool) + ")");
  };
  const std::string next = drawn.listPool ? "the next value" : "the next number";
  // A number that does not fit is refused before it is reserved.
  const std::optional<std::uint64_t> number = store_->NextNumber(pool, error);
  // No number with an empty error means the pool is exhausted; with an error it is a database
  // failure.
  if (!number) return error.empty() ? exhausted() : refuse("the station database: " + error);
  const std::optional<station::SerialValue> looked = ValueOf(index, *number, error);
  if (!looked) return refuse("the station database: " + error);
  if (!station::LayOutSerial(*looked, field, error)) {
    return refuse("--serial: " + error + " (" + next + " of the pool '" + pool + "')");
  }
  station::Holder holder{station::ThisProcess(), station_, operator_, programmer,
                         job::OperationName(options_.operation)};
  // Reserve may retire reservations past their lease. Their records, gathered in leased_, are told
  // and appended here, whether or not the reservation succeeds.
  drawn.reservation = store_->Reserve(pool, holder, error);
  for (const station::PartRecord& record : leased_) {
    notes.Note(record.reason);
    Append(record, notes);
  }
  leased_.clear();
  if (!drawn.reservation) {
    return error.empty() ? exhausted() : refuse("the station database: " + error);
  }
  std::optional<std::vector<std::uint8_t>> bytes;
  const std::optional<station::SerialValue> value =
      ValueOf(index, drawn.reservation->number, error);
  if (value) bytes = station::LayOutSerial(*value, field, error);
  // This failure comes after the reservation, so Refuse frees the number just reserved.
  if (!bytes) {
    // Another process took the number looked at; this one is no part's.
    if (!value) return refuse("the station database: " + error);
    return refuse("--serial: " + error + " (" + next + " of the pool '" + pool + "')");
  }
  laid = *bytes;
  // A list's value is told as the bytes written, zeros up to the field's length included.
  drawn.value = drawn.listPool ? station::SerialValue{std::nullopt, laid} : *value;
  // Only the first field gives the record its value.
  if (index == 0) record_.value = station::SerialText(*drawn.value);
  return 0;
}

// Gives every field's reservation back as Free, ignoring settle errors, and clears every value and
// the record's value. A refused part therefore stores no serial and holds no number.
int PartStation::Refuse(const std::string& reason, RunOutput& notes) {
  refusal_ = reason + "; nothing was written";
  notes.Failure(refusal_);
  // Nothing goes on the part: what its other fields hold goes back to their pools.
  for (Field& field : fields_) {
    if (field.reservation) {
      std::string ignored;
      store_->Settle(*field.reservation, station::Settlement::Free, nullptr, ignored);
      field.reservation.reset();
    }
    field.value.reset();
  }
  record_.value.clear();
  return kExitRefused;
}

std::string PartStation::StoredPool(const std::string& name) const {
  std::string error;
  station::ListIdentity list;
  // A list pool is tried first. Otherwise the counter's parameters are described; when no counter
  // is found either, a default CounterPool is described.
  if (store_->FindListPool(name, list, error) == station::PoolCheck::Same) {
    return PoolParameters({}, list);
  }
  station::CounterPool pool;
  store_->FindCounterPool(name, pool, error);
  return PoolParameters(pool);
}

std::optional<station::SerialValue> PartStation::ValueOf(std::size_t field, std::uint64_t number,
                                                        std::string& error) const {
  // A counter field's value is the number itself; a list field's value is the list entry at that
  // position.
  if (!fields_[field].listPool) return station::SerialValue{number, {}};
  auto bytes = store_->ListValue(*fields_[field].source->pool, number, error);
  if (!bytes) return std::nullopt;
  return station::SerialValue{std::nullopt, std::move(*bytes)};
}

int PartStation::FromCommand(std::size_t index, const std::string& programmer,
                             std::chrono::steady_clock::time_point deadline,
                             std::vector<std::uint8_t>& laid, RunOutput& notes) {
  Field& drawn = fields_[index];
  // A value from a command belongs to no pool, so the field's pool, and the record's for the first
  // field, are cleared.
  drawn.pool.clear();
  if (index == 0) record_.pool.clear();
  std::string error;
  const auto refuse = [&](const std::string& reason) { return Refuse(reason, notes); };
  station::CommandBounds bounds;
  bounds.deadline = deadline;
  // As the passes: the stop that a station's first signal only asks for lets the part's
  // command end by itself.
  bounds.stopRequested = [] { return StopSignalled() || StopWhenOutputClosed(); };
  // The limit is converted from fractional seconds and truncated to whole milliseconds: 2.5 gives
  // 2500 ms.
  bounds.limit = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double>(options_.station.commandSeconds.value_or(kCommandSeconds)));
  station::CommandEnd end = station::CommandEnd::Printed;
  const auto bytes =
      station::RunSerialCommand(*drawn.source->command, programmer, bounds, end, error);
  // The stop is told, and the part recorded as stopped, as for a stop during a pass.
  if (end == station::CommandEnd::Stopped) return kExitStopped;
  if (!bytes) return refuse("the --serial-cmd command " + error);
  const station::SerialValue value{std::nullopt, *bytes};
  const auto fitted = station::LayOutSerial(value, *drawn.source->field, error);
  if (!fitted) return refuse("--serial: " + error + " (printed by the --serial-cmd command)");
  laid = *fitted;
  drawn.value = value;
  if (index == 0) record_.value = station::SerialText(value);
  return 0;
}

// Uses the part's own bytes as the field's value, with no pool. The first field also sets the
// record's value and clears its pool.
void PartStation::Keep(std::size_t index, const std::vector<std::uint8_t>& bytes) {
  Field& kept = fields_[index];
  kept.pool.clear();
  kept.value = station::SerialValue{std::nullopt, bytes};
  if (index == 0) {
    record_.pool.clear();
    record_.value = station::SerialText(*kept.value);
  }
}

const station::PartRecord& PartStation::Complete(int status, const std::string& reason,
                                                 const PartVerdict& verdict) {
  // Any status other than completed, failed or stopped is recorded as an Error.
  record_.result = status == kExitCompleted ? station::PartResult::Pass
                   : status == kExitFailed  ? station::PartResult::Fail
                   : status == kExitStopped ? station::PartResult::Stopped
                                            : station::PartResult::Error;
  record_.reason = RecordReason(status, reason);
  // Measured from construction, so the duration includes Open and any drawing.
  record_.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
  record_.fields = FieldsText();
  record_.ended = station::UtcNow();
  record_.outcome = OutcomeCode(verdict.outcome);
  record_.outcomeText = verdict.text;
  return record_;
}

bool PartStation::Finish(int status, const std::string& reason, const PartVerdict& verdict,
                         RunOutput& notes) {
  // Finish runs at most once; later calls report success without doing anything.
  if (finished_) return true;
  finished_ = true;
  Complete(status, reason, verdict);
  std::string error;
  // A station's part: its log's name is taken now, so the record names the file it will be.
  if (options_.partLog) {
    record_.logFile =
        ClaimPartLogName(*options_.partLog, record_.value, LogVerdict(status), error);
    if (record_.logFile.empty()) {
      notes.Note(base::Format("cannot name the part's log in '%s': %s",
                              options_.partLog->folder.c_str(), error.c_str()));
    }
  }
  // Without a store nothing is settled and the records file is not written.
  if (!store_) return true;
  // A value whose field was written to may be on the failed part: it never goes to another.
  const bool burn = options_.station.onFail.value_or(job::SerialOnFail::Reuse) == job::SerialOnFail::Burn;
  std::vector<station::Settling> settlings;
  for (const Field& field : fields_) {
    if (!field.reservation) continue;
    // A passed part uses its numbers. On any other status, a field is retired when the on-fail
    // setting is burn or its value reached the part, and freed otherwise. With reuse, for example,
    // a failed part whose field was never written frees its number.
    const station::Settlement settlement = status == kExitCompleted ? station::Settlement::Used
                                           : burn || field.reached  ? station::Settlement::Retired
                                                                    : station::Settlement::Free;
    settlings.push_back({*field.reservation, settlement});
    // The record's reason tells each retired value, after a "; " when the reason already has text.
    if (status != kExitCompleted && field.reached) {
      record_.reason += std::string(record_.reason.empty() ? "" : "; ") +
                        (field.listPool ? "value " : "number ") +
                        station::SerialText(*field.value) + " retired: it may be on the failed part";
    }
  }
  // With reservations, settling them and storing the record happen in one call; without any, only
  // the record is added.
  const bool stored = !settlings.empty() ? store_->SettleAll(settlings, &record_, error)
                                         : store_->AddRecord(record_, error);
  if (!stored) {
    notes.Failure(base::Format("cannot store the part's record in '%s': %s", path_.c_str(),
                 error.c_str()));
    // The part's verdict stands either way; only a record kept nowhere fails the run.
    if (!KeepInSpool(settlings, notes)) {
      failed_ = true;
      return false;
    }
  }
  // The records file is written after the store or spool, and a failure there also fails Finish.
  failed_ = !Append(record_, notes);
  return !failed_;
}

// One entry per field with a value, joined by ';', for example "0x010:units=1007". A field whose
// value came from a command or from the part has an empty pool: "0x020:=...".
std::string PartStation::FieldsText() const {
  std::string text;
  for (const Field& field : fields_) {
    if (!field.value) continue;
    char address[16];
    std::snprintf(address, sizeof address, "0x%03X", field.source->field->address);
    text += (text.empty() ? "" : ";") + std::string(address) + ":" + field.pool + "=" +
            station::SerialText(*field.value);
  }
  return text;
}

int PartStation::BeginNewShift(RunOutput& notes) {
  std::string error;
  // Without a store, the failure is told with an empty reason.
  if (!store_ || !store_->NewShift(station_, record_.job, error)) {
    notes.Failure(base::Format("cannot start a new shift in '%s': %s", path_.c_str(),
                               error.c_str()));
    return kExitRefused;
  }
  notes.Note(base::Format("a new shift started for station %s, job %s", station_.c_str(),
                          record_.job.empty() ? "(none)" : record_.job.c_str()));
  return 0;
}

std::optional<station::Shift> PartStation::CurrentShift(bool begin) {
  std::string error;
  if (!store_) return std::nullopt;
  // `begin` chooses store_->CurrentShift, otherwise store_->FindShift. Store errors are not told,
  // and with no store the result is empty.
  return begin ? store_->CurrentShift(station_, record_.job, error)
               : store_->FindShift(station_, record_.job, error);
}

bool PartStation::Append(const station::PartRecord& record, RunOutput& notes) {
  // Without a records file there is nothing to write, and the call succeeds.
  if (!recordFile_) return true;
  std::string error;
  if (recordFile_->Append(record, error)) return true;
  notes.Failure(base::Format("cannot write the records file '%s': %s",
               options_.station.recordsFile->c_str(), error.c_str()));
  return false;
}

}  // namespace engine
