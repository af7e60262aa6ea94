// A part's outcome as operators and a MES see it: one code and a short text, decided once from
// what the run learned, beside the system's own message (which stays as it was told).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/address_range.h"

namespace engine {

// Not `Outcome`: that is the dialog's, which the engine's code names unqualified.
enum class PartOutcome {
  Pass,
  Mismatch,        // the read-back or verify differs
  WriteProtected,  // a write's read-back differs and nothing written changed the part
  NoAnswer,        // --timeout ended a part that did not answer
  Unplugged,       // the programmer went (or was not there) during the pass
  BadReply,        // the programmer's replies could not be used
  Stopped,         // by the operator or a signal
  StationFault,    // the image, the store, the pool, the records file, a refusal: status 2, 5, 6
};

// pass, mismatch, write_protected, no_answer, unplugged, bad_reply, stopped, station_fault.
const char* OutcomeCode(PartOutcome outcome);

// What the run learned that tells the outcomes apart.
struct OutcomeFacts {
  int status = 0;                    // the exit status
  bool stopRequested = false;        // by the operator or a signal, not --timeout
  bool unusableReplies = false;      // replies came that could not be used
  bool nothingWrittenChanged = false;  // see NothingWrittenChanged
  std::optional<int> firstMismatch;  // the first differing address
  std::string reason;                // the system's message
};

PartOutcome OutcomeOf(const OutcomeFacts& facts);
// "Pass", "Data differs at 0x0102", "Station fault: REASON", ...
std::string OutcomeText(PartOutcome outcome, const OutcomeFacts& facts);

// The outcome with its text, as the record and the events carry them.
struct PartVerdict {
  PartOutcome outcome = PartOutcome::Pass;
  std::string text = "Pass";
};
PartVerdict VerdictOf(const OutcomeFacts& facts);

// Whether a write whose read-back differs changed nothing on the part, over the bytes that
// count in `range` (`named`: a sparse image's; null: all). With `before` (what the part held,
// read before the write) every byte must read back as it was. Without it, the read-back must
// be one byte value throughout: parts come to the write blank, so a part that took nothing
// reads back its one fill byte everywhere, while a write that took some bytes reads them back
// as written among the others (a part with mixed old contents that took nothing is then told
// as a mismatch, never the other way round).
bool NothingWrittenChanged(const std::uint8_t* written, const std::uint8_t* readBack,
                           const std::uint8_t* before, AddressRange range,
                           const std::uint8_t* named);

}  // namespace engine
