// How an operation ended, as a value: each message the dialog can show has its outcome, and one
// table holds their texts and the captions of the operation buttons.
#pragma once

#include <string>

enum class Outcome {
  None,              // no operation has ended yet (or it was stopped)
  Completed,         // a read or write completed; the dialog shows no message for it
  ProgramSucceeded,  // "Program EEPROM succeeds!"
  ProgramFailed,     // "Program EEPROM Failed!"
  LogFileFailed,     // "Fail to open log file!"
  FileFailed,        // "Fail to open input/output file!"
  ConnectFailed,     // "Fail to connect USB device!"
  Disconnected,      // "USB device disconnected!"
  BadLine,           // "Bad line %d in input file!"
  BadFile,           // "Bad input file!": refused as a whole (too large, cut short)
  NoData,            // "No EEPROM data in input file!"
  WriteFailed,       // "Fail to write output file!"
};

// What a failure concerns and why, for callers that name it (the command line): the file (the
// image file or the log) and the reason in words ("No such file or directory", "is the log
// file", "line 3: ..."). Both empty when the failure has no file or no known reason.
struct FailureCause {
  std::string file;
  std::string reason;
};

// The message box text for an outcome; empty for None and Completed. `line` fills BadLine's.
std::string OutcomeMessage(Outcome outcome, int line = 0);

// Whether Program's read-back completed and was compared, matching or not.
inline bool WasVerified(Outcome outcome) {
  return outcome == Outcome::ProgramSucceeded || outcome == Outcome::ProgramFailed;
}

// The operation buttons: their ids and captions while no pass runs.
struct OperationButton {
  int id;
  const char* caption;
};
inline constexpr int OPERATION_BUTTON_COUNT = 3;
extern const OperationButton OPERATION_BUTTONS[OPERATION_BUTTON_COUNT];
// The caption of an operation button, nullptr for any other id.
const char* OperationCaption(int id);
