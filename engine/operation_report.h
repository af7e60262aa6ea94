// What one operation came to, for the front ends: its status and result, every line it told
// with what each line is, the CRCs, the first difference, the part's serial number and record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/exit_status.h"
#include "engine/outcome.h"
#include "engine/run_events.h"
#include "files/address_range.h"
#include "station/part_record.h"
#include "station/serial_value.h"
#include "store/store.h"

namespace engine {

// How a run ended, for a front end to put in its own words.
enum class RunResult { Pass, Fail, Stopped, Error };
RunResult ResultOf(int status);

struct ToldLine {
  LineKind kind;
  std::string text;
};

struct MismatchAt {
  int address = 0;
  std::uint8_t expected = 0;
  std::uint8_t actual = 0;
};

// One --serial field's value as written.
struct SerialFieldValue {
  station::SerialField field;
  std::string pool;   // empty for a --serial-cmd or kept value
  std::string value;  // as the record writes it
};

struct OperationReport {
  int status = kExitCompleted;  // the exit status
  std::vector<ToldLine> lines;  // in the order told
  std::optional<std::uint32_t> imageCrc;  // of the image file's bytes, as loaded
  std::optional<std::uint32_t> partCrc;   // of the part over the range it was read
  std::optional<MismatchAt> firstMismatch;
  int mismatches = 0;
  std::string serial;  // the value written to the first --serial field; empty when none
  std::vector<SerialFieldValue> fields;  // every field's value written, in their order
  std::optional<station::PartRecord> record;  // the part's record, when the run kept one
  std::optional<station::Shift> shift;  // the station's and job's shift after the part, when stored
  // The outcome's code and the operator's text for it, beside the system's message (Reason).
  PartOutcome outcome = PartOutcome::Pass;
  std::string outcomeText = "Pass";

  RunResult Result() const { return ResultOf(status); }
  // The reason in the words the run told: for a pass or a failed part its result (not the list
  // of differing addresses, nor the part's value), else the last note, which told the failure
  // or the stop.
  std::string Reason() const;
  // The lines told as the result, and those told beside it.
  std::vector<std::string> ResultLines() const;
  std::vector<std::string> NoteLines() const;
};

}  // namespace engine
