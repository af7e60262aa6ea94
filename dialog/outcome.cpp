/*
 * Maps each Outcome to its message-box text through one lookup table, writing BadLine's line
 * number into its text, and looks up the idle captions of the operation buttons by control id.
 */
#include "dialog/outcome.h"

#include <cstdio>

#include "dialog/resource.h"

namespace {

struct OutcomeText {
  Outcome outcome;
  const char* text;
};

// None and Completed have no entry here, so OutcomeMessage's loop finds no match for them and
// returns an empty string.
constexpr OutcomeText kMessages[] = {
    {Outcome::ProgramSucceeded, "Program EEPROM succeeds!"},
    {Outcome::ProgramFailed, "Program EEPROM Failed!"},
    {Outcome::LogFileFailed, "Fail to open log file!"},
    {Outcome::FileFailed, "Fail to open input/output file!"},
    {Outcome::ConnectFailed, "Fail to connect USB device!"},
    {Outcome::Disconnected, "USB device disconnected!"},
    {Outcome::BadLine, "Bad line %d in input file!"},
    {Outcome::BadFile, "Bad input file!"},
    {Outcome::NoData, "No EEPROM data in input file!"},
    {Outcome::WriteFailed, "Fail to write output file!"},
};

}  // namespace

const OperationButton OPERATION_BUTTONS[OPERATION_BUTTON_COUNT] = {
    {IDC_READ_EEPROM, "Read EEPROM"},
    {IDC_WRITE_EEPROM, "Write EEPROM"},
    {IDC_PROGRAM_EEPROM, "Program EEPROM"},
};

std::string OutcomeMessage(Outcome outcome, int line) {
  for (const OutcomeText& message : kMessages) {
    if (message.outcome != outcome) continue;
    if (outcome != Outcome::BadLine) return message.text;
    // 64 bytes hold BadLine's text with any int line number, and snprintf would cut a longer text
    // short rather than overrun.
    char text[64];
    std::snprintf(text, sizeof text, message.text, line);
    return text;
  }
  return {};
}

const char* OperationCaption(int id) {
  for (const OperationButton& button : OPERATION_BUTTONS) {
    if (button.id == id) return button.caption;
  }
  return nullptr;
}
