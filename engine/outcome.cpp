/*
 * Decides a part's outcome from the facts a run gathered and gives it a code and an operator's
 * text. OutcomeOf chooses the outcome from the exit status and the flags, OutcomeText words it,
 * and VerdictOf pairs the two for the record and the events. NothingWrittenChanged works out the
 * fact that tells a write-protected part from a mismatch.
 */
#include "engine/outcome.h"

#include <cstdio>

#include "engine/exit_status.h"

namespace engine {

const char* OutcomeCode(PartOutcome outcome) {
  switch (outcome) {
    case PartOutcome::Pass:
      return "pass";
    case PartOutcome::Mismatch:
      return "mismatch";
    case PartOutcome::WriteProtected:
      return "write_protected";
    case PartOutcome::NoAnswer:
      return "no_answer";
    case PartOutcome::Unplugged:
      return "unplugged";
    case PartOutcome::BadReply:
      return "bad_reply";
    case PartOutcome::Stopped:
      return "stopped";
    case PartOutcome::StationFault:
      return "station_fault";
  }
  // Reached only with a value outside the enumerators, which is coded as a station fault.
  return "station_fault";
}

PartOutcome OutcomeOf(const OutcomeFacts& facts) {
  switch (facts.status) {
    case kExitCompleted:
      return PartOutcome::Pass;
    case kExitFailed:
      // A failed part is write-protected only when the read-back shows the write changed nothing;
      // any other failed part is a mismatch.
      return facts.nothingWrittenChanged ? PartOutcome::WriteProtected : PartOutcome::Mismatch;
    case kExitStopped:
      // Replies that could not be used end a pass as a silent part does: on --timeout.
      if (facts.stopRequested) return PartOutcome::Stopped;
      return facts.unusableReplies ? PartOutcome::BadReply : PartOutcome::NoAnswer;
    case kExitProgrammer:
      return PartOutcome::Unplugged;
    default:
      return PartOutcome::StationFault;
  }
}

std::string OutcomeText(PartOutcome outcome, const OutcomeFacts& facts) {
  switch (outcome) {
    case PartOutcome::Pass:
      return "Pass";
    case PartOutcome::Mismatch: {
      if (!facts.firstMismatch) return "Data differs";
      // 48 bytes hold the fixed text and the address, printed with at least four hex digits:
      // address 258 gives "Data differs at 0x0102".
      char text[48];
      std::snprintf(text, sizeof text, "Data differs at 0x%04X",
                    static_cast<unsigned>(*facts.firstMismatch));
      return text;
    }
    case PartOutcome::WriteProtected:
      return "Write-protected part";
    case PartOutcome::NoAnswer:
      return "Part does not answer";
    case PartOutcome::Unplugged:
      return "Part unplugged";
    case PartOutcome::BadReply:
      return "Bad reply from the programmer";
    case PartOutcome::Stopped:
      return "Stopped";
    case PartOutcome::StationFault:
      return "Station fault: " + facts.reason;
  }
  return "Station fault: " + facts.reason;
}

PartVerdict VerdictOf(const OutcomeFacts& facts) {
  const PartOutcome outcome = OutcomeOf(facts);
  return {outcome, OutcomeText(outcome, facts)};
}

bool NothingWrittenChanged(const std::uint8_t* written, const std::uint8_t* readBack,
                           const std::uint8_t* before, AddressRange range,
                           const std::uint8_t* named) {
  bool differs = false;
  std::optional<std::uint8_t> fill;  // without `before`: the one byte the part reads back
  // Any counted byte that does not read back as held returns false at once; true needs every byte
  // held and at least one differing from what was written. Without before, the first counted
  // read-back byte becomes the fill every other must match. With no counted byte at all the result
  // is false.
  for (int address = range.first; address <= range.last; ++address) {
    if (named != nullptr && named[address] == 0) continue;
    if (written[address] != readBack[address]) differs = true;
    if (before == nullptr && !fill) fill = readBack[address];
    const std::uint8_t held = before != nullptr ? before[address] : *fill;
    if (readBack[address] != held) return false;
  }
  return differs;
}

}  // namespace engine
