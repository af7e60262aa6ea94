// The station's store for one operation on a part: opened before anything is written, the
// part's number drawn from its pool, and at the end the number settled and the part's record
// stored (and appended to --records), before the part's result is told.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/exit_status.h"
#include "engine/outcome.h"
#include "engine/run_output.h"
#include "job/options.h"
#include "station/record_file.h"
#include "station/serial_value.h"
#include "store/serial_list.h"
#include "store/spool.h"
#include "store/store.h"

namespace engine {

class PartStation {
 public:
  explicit PartStation(const job::Options& options);

  // Opens the store (its place created when it is the default one, and `create`), sends the
  // records waiting in the spool, retires the numbers whose holders are gone, checks the pool
  // and opens the records file. 0 when ready, else the exit status, its reason told.
  // Records that cannot be sent refuse a part. Without `create` (`records` and `serials`) the
  // store is only read: records waiting in the spool are told of, and nothing is sent or
  // retired.
  int Open(RunOutput& notes, bool create = true);
  station::Store& Store() { return *store_; }
  const std::string& Path() const { return path_; }

  // The part's --serial fields, in their order.
  std::size_t FieldCount() const { return fields_.size(); }
  const job::SerialSource& Source(std::size_t field) const { return *fields_[field].source; }

  // The field's number from its pool, reserved for the part and laid out for the field into
  // `laid`. 0, or the exit status (kExitRefused) with the reason told: then nothing is
  // reserved for the part, the other fields' numbers drawn before freed.
  int Draw(std::size_t field, const std::string& programmer, std::vector<std::uint8_t>& laid,
           RunOutput& notes);
  // The value --serial-cmd prints for the field, laid out likewise; kExitStopped, with nothing
  // told, when a stop or `deadline` (--timeout's) ends the command first.
  int FromCommand(std::size_t field, const std::string& programmer,
                  std::chrono::steady_clock::time_point deadline, std::vector<std::uint8_t>& laid,
                  RunOutput& notes);
  // The value the part already holds in the field, which it keeps.
  void Keep(std::size_t field, const std::vector<std::uint8_t>& bytes);

  // What the record tells besides the result; each may be set as the operation learns it.
  void SetImage(const std::string& path, std::uint32_t crc) {
    record_.image = path;
    record_.imageCrc = crc;
  }
  void SetRange(AddressRange range) { record_.range = range; }
  void SetMismatches(std::optional<int> first, int count) {
    record_.firstMismatch = first;
    record_.mismatches = count;
  }
  void SetProgrammer(const std::string& path) { record_.programmer = path; }
  // Whether a write request covering the field went out (or found the part already holding
  // those bytes): then its value may be on the part, and a failure retires it.
  void SetFieldReached(std::size_t field, bool reached) { fields_[field].reached = reached; }
  void SetPartCrc(std::optional<std::uint32_t> crc) { record_.partCrc = crc; }
  // Not SetPort: windows.h makes that a macro.
  void SetPortName(const std::string& port) { record_.port = port; }

  // Completes the part's record with its end, its result and `verdict`; then settles the number
  // (used after a pass; after a failure retired once its field was reached, else back in the
  // pool or retired as --serial-on-fail says) and stores the record, once: later calls change
  // nothing and return true. A store that cannot take them has them kept in the spool, to send
  // later. False when neither the store nor the spool, or the records file, could take them
  // (told). Without an open store the record is only completed, for the part's events.
  bool Finish(int status, const std::string& reason, const PartVerdict& verdict,
              RunOutput& notes);
  bool Finished() const { return finished_; }
  // The reason the record keeps for a part that ended in `status` with `reason`: none for a
  // pass, and a refusal's own words when the run told none.
  std::string RecordReason(int status, const std::string& reason) const {
    return status == kExitCompleted ? std::string() : reason.empty() ? refusal_ : reason;
  }
  // The record completed as Finish completes it, but neither stored nor settled: for a part
  // that ended before its record was due.
  const station::PartRecord& Complete(int status, const std::string& reason,
                                      const PartVerdict& verdict);
  // The part's record as Finish stored it (or kept it in the spool).
  const station::PartRecord& Record() const { return record_; }
  // Whether the record could not be stored: a part that passed then ends in status 5.
  bool Failed() const { return failed_; }

  // The field's value as written (the first field's by default); none before it is drawn.
  const std::optional<station::SerialValue>& Value(std::size_t field = 0) const {
    static const std::optional<station::SerialValue> kNone;
    return field < fields_.size() ? fields_[field].value : kNone;
  }
  // The pool the field's value came from; empty for a command's or a kept value.
  const std::string& Pool(std::size_t field) const { return fields_[field].pool; }

  // Begins a new shift of the station and job in the open store, told as a note. 0, or the
  // exit status with the reason told.
  int BeginNewShift(RunOutput& notes);
  // The station's and job's shift as the open store holds it; none when it cannot be read, or
  // when none has begun and `begin` is false (then nothing is written).
  std::optional<station::Shift> CurrentShift(bool begin = false);

 private:
  station::PartRecord RetirementRecord(const station::Reservation& reservation,
                                       const station::Holder& holder) const;
  station::PartRecord LeaseRecord(const station::Reservation& reservation,
                                  const station::Holder& holder) const;
  bool SendSpool(RunOutput& notes);
  void NoteWaiting(RunOutput& notes, bool part) const;
  bool KeepInSpool(const std::vector<station::Settling>& settlings, RunOutput& notes);
  int CheckPool(std::size_t field, RunOutput& notes);
  // The named pool's parameters as stored, as told.
  std::string StoredPool(const std::string& name) const;
  // The value the field's pool gives for `number`: the number itself, or a list pool's value
  // at that position. Nothing, with `error` set, when the store cannot tell it.
  std::optional<station::SerialValue> ValueOf(std::size_t field, std::uint64_t number,
                                              std::string& error) const;
  // Every field's value as the record's `fields` holds it: ADDR:POOL=VALUE items joined by ';'.
  std::string FieldsText() const;
  // A refusal: told, kept for the record, and the numbers the part holds freed.
  int Refuse(const std::string& reason, RunOutput& notes);
  bool Append(const station::PartRecord& record, RunOutput& notes);

  const job::Options& options_;
  std::string path_;
  std::unique_ptr<station::Store> store_;
  std::unique_ptr<station::Spool> spool_;  // none when the data folder cannot be found
  std::string spoolError_;                 // why not
  std::vector<station::PartRecord> leased_;  // retired by a lease as this part's number was drawn
  std::optional<station::RecordFile> recordFile_;
  std::string station_;
  std::string operator_;
  std::chrono::steady_clock::time_point started_;
  station::PartRecord record_;
  // One --serial field of the part: its source, and what was drawn for it.
  struct Field {
    const job::SerialSource* source = nullptr;
    std::optional<station::SerialList> list;  // --serial-list, as read
    bool listPool = false;                    // the pool gives a list's values
    std::string pool;                         // as recorded; empty for a command's or kept value
    std::optional<station::Reservation> reservation;
    std::optional<station::SerialValue> value;
    bool reached = false;
  };
  std::vector<Field> fields_;
  std::string refusal_;  // why Draw refused, for the record
  bool finished_ = false;
  bool failed_ = false;
};

// A pool's parameters as told: "from 1000 step 1, no end", "a list of 3 values, CRC-32 0x...".
std::string PoolParameters(const station::CounterPool& pool,
                           const std::optional<station::ListIdentity>& list = std::nullopt);

}  // namespace engine
