/*
 * Maps passes and phases to the words that front ends show. PhaseOf turns a pass and its percent
 * into the phase that a station's progress displays.
 */
#include "engine/run_events.h"

namespace engine {

const char* PassCaption(Pass pass) {
  switch (pass) {
    case Pass::Read:
      return "Read EEPROM";
    case Pass::Write:
      return "Write EEPROM";
    case Pass::Program:
      return "Program EEPROM";
    case Pass::Verify:
      return "Verify EEPROM";
    case Pass::Erase:
      return "Erase EEPROM";
    case Pass::BlankCheck:
      return "Blank check";
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return "";
}

Phase PhaseOf(Pass pass, int percent) {
  switch (pass) {
    case Pass::Program:
      // One percent scale covers both halves of a program pass: 49 is still writing, and 50 onward
      // is reading back.
      return percent < 50 ? Phase::Writing : Phase::ReadingBack;
    case Pass::Write:
      return Phase::Writing;
    case Pass::Verify:
      return Phase::ReadingBack;
    case Pass::Read:
      return Phase::Reading;
    case Pass::Erase:
      return Phase::Erasing;
    case Pass::BlankCheck:
      return Phase::BlankCheck;
  }
  // Every pass returns above; only a value outside the enum falls through to Starting.
  return Phase::Starting;
}

const char* PhaseWord(Phase phase) {
  switch (phase) {
    case Phase::Starting:
      return "starting";
    case Phase::Reading:
      return "reading";
    case Phase::Writing:
      return "writing";
    case Phase::ReadingBack:
      return "reading back";
    case Phase::Erasing:
      return "erasing";
    case Phase::BlankCheck:
      return "blank check";
  }
  return "";
}

}  // namespace engine
