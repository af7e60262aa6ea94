/*
 * Turns the dialog's last outcome and failure cause into the one failure line, and writes guard
 * refusals and unwritable pre-pass files to the run's output. Each of these also returns its exit
 * status. ReportFailure writes only when FailureLine gives a non-empty line.
 */
#include "engine/failure_report.h"

#include <cstdio>
#include <string>

#include "base/format.h"
#include "engine/exit_status.h"
#include "dialog/dorvane_dlg.h"
#include "dialog/id_parsing.h"
#include "files/file_error.h"

namespace engine {

void ReportFailure(const Run& run) {
  const std::string line = FailureLine(run);
  if (!line.empty()) run.output.Failure(line);
}

std::string FailureLine(const Run& run) {
  const CDorvaneDlg& dlg = *run.session.dlg;
  const FailureCause& cause = dlg.LastFailure();
  // For a file failure, a read fails on writing the image file, and every other operation fails on
  // reading it.
  const bool reading = run.options.operation == job::Operation::Read;
  char programmer[64];
  // The IDs come from the dialog's boxes as parsed, not from the device that was opened.
  std::snprintf(programmer, sizeof programmer, "%04X:%04X",
                ParseUsbId(run.session.host->Text(IDC_VENDOR_ID).c_str()),
                ParseUsbId(run.session.host->Text(IDC_PRODUCT_ID).c_str()));
  // With --path, the path leads and the IDs follow in parentheses.
  const std::string device =
      run.options.devicePath ? *run.options.devicePath + " (" + programmer + ")" : programmer;
  std::string line;
  switch (dlg.LastOutcome()) {
    case Outcome::LogFileFailed:
      line = "cannot write the log file '" + cause.file + "': " + cause.reason;
      break;
    case Outcome::FileFailed:
      line = std::string("cannot ") + (reading ? "write" : "read") + " the image file '" +
             cause.file + "': " + cause.reason;
      break;
    case Outcome::WriteFailed:
      line = "cannot write the image file '" + cause.file + "': " + cause.reason;
      break;
    case Outcome::BadLine:
    case Outcome::BadFile:
    case Outcome::NoData:
      line = "cannot read the image file '" + cause.file + "': " + cause.reason;
      break;
    case Outcome::ConnectFailed:
      line = "cannot open the programmer " + device + ": " + cause.reason;
      break;
    case Outcome::Disconnected:
      line = "the programmer " + device + " was unplugged during the pass";
      break;
    // Every other outcome (completed, stopped, a mismatch) leaves the line empty, so ReportFailure
    // writes nothing.
    default:
      break;
  }
  return line;
}

std::string RefusalLine(const std::string& reason) { return "refused: " + reason; }

int ReportRefusal(const Run& run, const std::string& reason) {
  run.output.Failure(RefusalLine(reason));
  return kExitRefused;
}

// `error` is either an errno value or a FILE_ERROR_ code; FileErrorText turns it into words.
int ReportUnwritableBefore(const Run& run, const char* role, const std::string& path, int error) {
  run.output.Failure(base::Format("cannot write the %s file '%s': %s; nothing was written",
               role, path.c_str(), FileErrorText(error).c_str()));
  return kExitFile;
}

}  // namespace engine
