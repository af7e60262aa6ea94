/*
 * Runs one operation either by pressing the dialog's Read, Write or Program button or by handing
 * it to RunOwnOperation, then turns the outcome into printed lines and an exit status.
 * RunOperation opens the session and checks what only the dialog's loaded settings reveal. It then
 * chooses the path with IsDialogOperation. Afterwards it reports a stop, any read-back mismatches,
 * the --readback file and the --sim-dump file, in that order, each step able to change the status
 * it is handed.
 */
#include "cli/operation.h"

#include <string>
#include <vector>

#include "cli/device_list.h"
#include "cli/exit_status.h"
#include "cli/own_operations.h"
#include "cli/reports.h"
#include "cli/session.h"
#include "dialog/id_parsing.h"
#include "files/image_format.h"

namespace cli {
namespace {

// Operations without a button map to 0. RunOperation reaches the button path only for Read, Write
// and Program, because IsDialogOperation accepts no others.
int ButtonFor(Operation operation) {
  switch (operation) {
    case Operation::Read:
      return IDC_READ_EEPROM;
    case Operation::Write:
      return IDC_WRITE_EEPROM;
    case Operation::Program:
      return IDC_PROGRAM_EEPROM;
    default:
      return 0;
  }
}

AddressSpan Span(AddressRange range) { return {range.first, range.last}; }

// Clicks the operation's button and waits for the operation to end, as an operator would.
int RunButtonOperation(Run& run) {
  const int button = ButtonFor(run.options.operation);
  // The progress display is labelled with the button's caption, the same text the failure note
  // below uses.
  run.session.progressName = OperationCaption(button);
  if (!run.session.host->Click(button)) {
    std::fprintf(run.err, "dorvane-cli: the %s button could not be pressed\n",
                 OperationCaption(button));
    return kExitFailed;
  }
  // Blocks until the dialog's operation ends. The summary is printed only for a Completed outcome;
  // other outcomes are left to StatusOf and the reports that follow in RunOperation.
  RunToTheEnd(run.session, run.progress);
  const Outcome outcome = run.session.dlg->LastOutcome();
  if (outcome == Outcome::Completed) {
    const std::string summary = Summary(run.options.operation, Span(run.session.dlg->LastRange()),
                                        run.file, run.session.dlg->NamedBytes());
    std::fprintf(run.out, "%s\n", summary.c_str());
  }
  return StatusOf(outcome, run.session.stopped);
}

// With IDs that several programmers share and no --path, the dialog takes the first it finds;
// the operator is told which.
void NoteSeveralProgrammers(const Session& session, const Options& options, FILE* err) {
  if (options.devicePath) return;
  // The IDs are read back from the dialog's boxes, so they are the ones typed on the command line
  // or, where none was typed, the ones the dialog loaded.
  const std::uint16_t vendor = ParseUsbId(session.host->Text(IDC_VENDOR_ID).c_str());
  const std::uint16_t product = ParseUsbId(session.host->Text(IDC_PRODUCT_ID).c_str());
  const std::vector<std::string> paths = PathsWithIds(vendor, product);
  // One matching programmer, or none, needs no note.
  if (paths.size() < 2) return;
  std::fprintf(err,
               "dorvane-cli: %zu programmers have the IDs %04X:%04X; using the first, %s "
               "(choose one with --path)\n",
               paths.size(), vendor, product, paths.front().c_str());
}

// After a Program (or erase) whose read-back differs: every differing address.
void ReportMismatches(const Run& run) {
  const CDorvaneDlg& dlg = *run.session.dlg;
  if (dlg.LastOutcome() != Outcome::ProgramFailed) return;
  // An erase is compared against its fill byte and anything else against the file, and the
  // report's wording names which.
  const char* expected = run.options.operation == Operation::Erase ? "fill" : "file";
  for (const std::string& line :
       MismatchReport(dlg.WrittenImage(), dlg.ImageBuffer(), Span(dlg.LastRange()), expected,
                      dlg.NamedBytes())) {
    std::fprintf(run.out, "%s\n", line.c_str());
  }
}

// The read-back as it was compared, verified or not; nothing for one that never completed.
int WriteReadback(const Options& options, const CDorvaneDlg& dlg, int status, FILE* err) {
  // A pass that never reached verification writes no readback and returns the status unchanged.
  if (!options.readbackFile || !WasVerified(dlg.LastOutcome())) return status;
  const std::string& path = *options.readbackFile;
  const AddressRange range = dlg.LastRange();
  // A format given on the command line wins; otherwise ImageFormatOfName picks it from the path.
  // Only the last pass's range is written.
  if (ReplaceImageFileAs(path, options.format.value_or(ImageFormatOfName(path)),
                         dlg.ImageBuffer(), range.first, range.last)) {
    return status;
  }
  std::fprintf(err, "dorvane-cli: cannot write the --readback file '%s'\n", path.c_str());
  // Failing to write the readback file replaces whatever status came in with kExitFailed.
  return kExitFailed;
}

int WriteDump(const Options& options, const sim::Simulation* simulation, int status, FILE* err) {
  if (simulation == nullptr || !options.simulation.dumpFile) return status;
  if (simulation->Dump(*options.simulation.dumpFile, options.simulation.format)) return status;
  std::fprintf(err, "dorvane-cli: cannot write the --sim-dump file '%s'\n",
               options.simulation.dumpFile->c_str());
  // A failed dump turns success into kExitFailed but keeps an earlier failure or stop status as it
  // was.
  return status == kExitCompleted ? kExitFailed : status;
}

}  // namespace

int RunOperation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
                 ProgressDisplay& progress, FILE* out, FILE* err) {
  Session session;
  if (!OpenSession(session, options, simulated, progress, out)) {
    std::fprintf(err, "dorvane-cli: the dialog could not be created\n");
    return kExitFailed;
  }
  // The file name is read from the dialog after it has loaded its settings, so it is either the
  // typed one or the saved one. The format follows from that name unless one was given.
  const std::string file = session.host->Text(IDC_FILE_NAME);
  const ImageFormat format = options.format.value_or(ImageFormatOfName(file));
  if (options.offset && format != ImageFormat::Binary) {
    // Known only now: the file may come from the saved settings.
    std::fprintf(err, "dorvane-cli: --offset applies to binary image files only\n\n%s",
                 UsageText());
    return kExitUsage;
  }
  NoteSeveralProgrammers(session, options, err);

  Run run{options, session, progress, out, err, file, format};
  // Only the plain cases that IsDialogOperation accepts press a button; everything else runs
  // planned passes.
  int status = IsDialogOperation(options, format) ? RunButtonOperation(run) : RunOwnOperation(run);
  if (status == kExitStopped) ReportStop(options, err);
  ReportMismatches(run);
  status = WriteReadback(options, *session.dlg, status, err);
  std::fflush(out);

  // No Exit: the command line never saves the settings. The dialog goes before the simulated
  // programmers are unplugged.
  session.host.reset();
  session.dlg.reset();
  status = WriteDump(options, session.simulation.get(), status, err);
  std::fflush(out);
  return status;
}

}  // namespace cli
