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

  // The part's number from the pool, reserved for it and laid out for --serial's field into
  // `laid`. 0, or the exit status (kExitRefused) with the reason told, nothing reserved.
  int Draw(const std::string& programmer, std::vector<std::uint8_t>& laid, RunOutput& notes);
  // The value --serial-cmd prints for the part, laid out likewise; kExitStopped, with nothing
  // told, when a stop or `deadline` (--timeout's) ends the command first.
  int FromCommand(const std::string& programmer, std::chrono::steady_clock::time_point deadline,
                  std::vector<std::uint8_t>& laid, RunOutput& notes);
  // The value the part already holds in the field, which it keeps.
  void Keep(const std::vector<std::uint8_t>& bytes);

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
  void SetPartCrc(std::optional<std::uint32_t> crc) { record_.partCrc = crc; }
  // Whether a write request covering the value's field went out (or found the part already
  // holding those bytes): then the value may be on the part, and a failure retires it.
  void SetFieldReached(bool reached) { fieldReached_ = reached; }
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

  const std::optional<station::SerialValue>& Value() const { return value_; }

 private:
  station::PartRecord RetirementRecord(const station::Reservation& reservation,
                                       const station::Holder& holder) const;
  station::PartRecord LeaseRecord(const station::Reservation& reservation,
                                  const station::Holder& holder) const;
  bool SendSpool(RunOutput& notes);
  void NoteWaiting(RunOutput& notes, bool part) const;
  bool KeepInSpool(station::Settlement settlement, RunOutput& notes);
  int CheckPool(RunOutput& notes);
  // The named pool's parameters as stored, as told.
  std::string StoredPool() const;
  // The value the pool gives for `number`: the number itself, or a list pool's value at that
  // position. Nothing, with `error` set, when the store cannot tell it.
  std::optional<station::SerialValue> ValueOf(std::uint64_t number, std::string& error) const;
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
  std::optional<station::SerialList> list_;  // --serial-list, as read
  bool listPool_ = false;                    // the pool gives a list's values
  std::optional<station::Reservation> reservation_;
  std::optional<station::SerialValue> value_;
  std::string refusal_;  // why Draw refused, for the record
  bool fieldReached_ = false;
  bool finished_ = false;
  bool failed_ = false;
};

// A pool's parameters as told: "from 1000 step 1, no end", "a list of 3 values, CRC-32 0x...".
std::string PoolParameters(const station::CounterPool& pool,
                           const std::optional<station::ListIdentity>& list = std::nullopt);

}  // namespace engine
