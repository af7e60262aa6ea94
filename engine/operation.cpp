#include "engine/operation.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "engine/crc_lines.h"
#include "engine/device_list.h"
#include "engine/device_ports.h"
#include "engine/plug_wait.h"
#include "engine/stop_signals.h"
#include "platform/hid/provider.h"
#include "engine/failure_report.h"
#include "engine/file_roles.h"
#include "engine/exit_status.h"
#include "engine/own_operations.h"
#include "engine/reports.h"
#include "engine/session.h"
#include "dialog/id_parsing.h"
#include "files/file_error.h"
#include "files/image_format.h"
#include "files/image_replacement.h"
#include "station/crc32.h"

namespace engine {
namespace {

// Every field's value the part was given, in the fields' order.
std::vector<SerialFieldValue> FieldValues(const PartStation& station) {
  std::vector<SerialFieldValue> values;
  for (std::size_t field = 0; field < station.FieldCount(); ++field) {
    if (!station.Value(field)) continue;
    values.push_back({*station.Source(field).field, station.Pool(field),
                      station::SerialText(*station.Value(field))});
  }
  return values;
}

int ButtonFor(job::Operation operation) {
  switch (operation) {
    case job::Operation::Read:
      return IDC_READ_EEPROM;
    case job::Operation::Write:
      return IDC_WRITE_EEPROM;
    case job::Operation::Program:
      return IDC_PROGRAM_EEPROM;
    default:
      return 0;
  }
}

// Clicks the operation's button and waits for the operation to end, as an operator would.
int RunButtonOperation(Run& run) {
  const int button = ButtonFor(run.options.operation);
  run.session.pass = PassOf(run.options.operation);
  if (!run.session.host->Click(button)) {
    run.output.Failure(base::Format("the %s button could not be pressed",
                 OperationCaption(button)));
    return kExitFailed;
  }
  RunToTheEnd(run.session);
  const Outcome outcome = run.session.dlg->LastOutcome();
  if (outcome == Outcome::Completed) {
    const std::string summary = Summary(run.options.operation, run.session.dlg->LastRange(),
                                        run.file, run.session.dlg->NamedBytes());
    run.output.Result(summary);
  }
  return StatusOf(outcome, run.session.stopped);
}

// With IDs that several programmers share and no --path, the dialog takes the first it finds;
// the operator is told which.
void NoteSeveralProgrammers(const Session& session, const job::Options& options,
                            RunOutput& output) {
  if (options.devicePath) return;
  const std::uint16_t vendor = ParseUsbId(session.host->Text(IDC_VENDOR_ID).c_str());
  const std::uint16_t product = ParseUsbId(session.host->Text(IDC_PRODUCT_ID).c_str());
  const std::vector<std::string> paths = PathsWithIds(vendor, product);
  if (paths.size() < 2) return;
  output.Note(base::Format("%zu programmers have the IDs %04X:%04X; using the first, %s (choose one with --path)",
               paths.size(), vendor, product, paths.front().c_str()));
}

// After a Program (or erase) whose read-back differs: every differing address.
void ReportMismatches(const Run& run) {
  const CDorvaneDlg& dlg = *run.session.dlg;
  if (dlg.LastOutcome() != Outcome::ProgramFailed) return;
  const char* expected = run.options.operation == job::Operation::Erase ? "fill" : "file";
  TellMismatches(run.output, dlg.WrittenImage(), dlg.ImageBuffer(), dlg.LastRange(), expected,
                 dlg.NamedBytes());
}

// The read-back as it was compared, verified or not, written as the verdict is shown; the
// verdict's line then tells when it could not be. `failed` is set then.
std::string WriteReadback(const job::Options& options, const CDorvaneDlg& dlg, RunOutput& told,
                          bool& failed) {
  const std::string& path = *options.readbackFile;
  const AddressRange range = dlg.LastRange();
  ImageFileReplacement output;
  const ImageFormat format = options.format.value_or(ImageFormatOfName(path));
  if (output.Open(path, IsBinaryFormat(format))) {
    WriteImage(output.Stream(), format, dlg.ImageBuffer(), range.first, range.last);
    if (output.Commit()) return {};
  }
  failed = true;
  const std::string line =
      "cannot write the --readback file '" + path + "': " + FileErrorText(output.Error());
  told.Failure(line);
  return " (" + line + ")";
}

int WriteDump(const job::Options& options, const sim::Simulation* simulation, int status,
              RunOutput& output) {
  if (simulation == nullptr || !options.simulation.dumpFile) return status;
  if (simulation->Dump(*options.simulation.dumpFile, options.simulation.format)) return status;
  output.Failure(base::Format("cannot write the --sim-dump file '%s'",
               options.simulation.dumpFile->c_str()));
  return status == kExitCompleted ? kExitFile : status;
}

// Without --file the dialog's saved file is used: the operator is told which, before the pass.
void NoteSavedFile(const job::Options& options, const std::string& file, RunOutput& output) {
  if (options.file || !UsesImageFile(options.operation)) return;
  output.Note(base::Format("no --file given; using '%s', the dialog's saved image file",
               file.c_str()));
}

// "1209:0001", "1209:0001 at the port sim-1", "1209:0001 at sim:0".
std::string ProgrammerText(std::uint16_t vendor, std::uint16_t product, const job::Options& options) {
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04X:%04X", vendor, product);
  if (options.devicePath) return std::string(ids) + " at " + *options.devicePath;
  if (options.ports.empty()) return ids;
  return std::string(ids) + " at the port" + (options.ports.size() > 1 ? "s " : " ") +
         PortList(options.ports);
}

// --wait: until the programmer the options choose is present. 0, or the exit status with its
// reason told.
int WaitForProgrammer(const Session& session, const job::Options& options, RunOutput& output,
                      std::string& reason) {
  const std::uint16_t vendor = ParseUsbId(session.host->Text(IDC_VENDOR_ID).c_str());
  const std::uint16_t product = ParseUsbId(session.host->Text(IDC_PRODUCT_ID).c_str());
  const auto present = [&] {
    if (!options.devicePath) return !ProgrammersAt(vendor, product, options.ports).empty();
    const std::vector<std::string> paths = PathsWithIds(vendor, product);
    return std::find(paths.begin(), paths.end(), *options.devicePath) != paths.end();
  };
  const std::string programmer = ProgrammerText(vendor, product, options);
  bool told = false;
  const auto reached = [&] {
    if (present()) return true;
    if (!told) {
      output.Note(base::Format("waiting for the programmer %s", programmer.c_str()));
    }
    told = true;
    return false;
  };
  std::string error;
  const WaitEnd end = WaitForPlugs(
      reached, session.deadline, [] { return StopSignalled() || StopWhenOutputClosed(); }, error);
  switch (end) {
    case WaitEnd::Reached:
      return 0;
    case WaitEnd::TimedOut:
    case WaitEnd::Stopped:
      reason = StopLine(options) + ": the programmer " + programmer + " was not plugged in";
      output.Failure(reason);
      return kExitStopped;
    case WaitEnd::Failed:
      break;
  }
  reason = "cannot wait for the programmer " + programmer + ": " + error;
  output.Failure(reason);
  return kExitProgrammer;
}

void SetOutcome(OperationReport& report, const OutcomeFacts& facts) {
  const PartVerdict verdict = VerdictOf(facts);
  report.outcome = verdict.outcome;
  report.outcomeText = verdict.text;
}

// The operation, told to `output`, with the part's record made in `station`; its exit status.
int OperateOn(PartStation& partStation, const job::Options& given,
              const std::optional<sim::ProgrammerSettings>& simulated, RunOutput& output) {
  // --port is turned into the path of the programmer there once the session has plugged in the
  // simulated ones; from then on the run uses that path, as --path.
  job::Options options = given;
  // A job that others could have changed is not run: the part would carry their image.
  if (!options.jobRefusal.empty()) {
    output.Failure(RefusalLine(options.jobRefusal));
    return kExitRefused;
  }
  PartStation* const station = &partStation;
  // The store is opened (and what crashed runs left pending retired) before anything is written.
  if (options.station.InUse()) {
    if (const int refused = station->Open(output); refused != 0) return refused;
    if (options.station.newShift) {
      if (const int refused = station->BeginNewShift(output); refused != 0) return refused;
    }
  }
  Session session;
  if (!OpenSession(session, options, simulated, output)) {
    output.Failure("the dialog could not be created");
    return kExitFailed;
  }
  if (options.wait) {
    std::string reason;
    if (const int status = WaitForProgrammer(session, options, output, reason); status != 0) {
      return status;
    }
  }
  if (!options.ports.empty()) {
    const std::uint16_t vendor = ParseUsbId(session.host->Text(IDC_VENDOR_ID).c_str());
    const std::uint16_t product = ParseUsbId(session.host->Text(IDC_PRODUCT_ID).c_str());
    const std::vector<PortedPath> found = ProgrammersAt(vendor, product, options.ports);
    if (found.empty()) {
      char line[128];
      std::snprintf(line, sizeof line, "no programmer %04X:%04X at the port%s ", vendor, product,
                    options.ports.size() > 1 ? "s" : "");
      const std::string reason = line + PortList(options.ports);
      OutcomeFacts facts;
      facts.status = kExitProgrammer;
      facts.reason = reason;
      station->Finish(kExitProgrammer, reason, VerdictOf(facts), output);
      output.Report().record = station->Record();
      output.Failure(reason);
      return kExitProgrammer;
    }
    options.devicePath = found.front().path;
    session.dlg->SetDevicePath(found.front().path);
  }
  const std::string file = session.host->Text(IDC_FILE_NAME);
  const ImageFormat format = options.format.value_or(ImageFormatOfName(file));
  if (options.offset && format != ImageFormat::Binary) {
    // Known only now: the file may come from the saved settings.
    output.UsageFailure("--offset applies to binary image files only");
    return kExitUsage;
  }
  NoteSavedFile(options, file, output);
  const std::optional<std::string> programmer = ProgrammerPath(session, options);
  const std::string port = programmer ? PortOf(*programmer) : std::string();
  output.Events().Prepared({options.operation, programmer,
                            port.empty() ? std::nullopt : std::optional(port),
                            UsesImageFile(options.operation) ? std::optional(file) : std::nullopt});

  Run run{options, session, output, file, format};
  run.port = port;
  // Held open for the whole operation, so a part's passes are one use of it: a simulated
  // part is pulled once the last handle to it closes.
  platform::hid::OpenResult held = platform::hid::OpenResult::NotFound;
  platform::hid::Provider* const parts = PortProvider();
  const std::unique_ptr<platform::hid::Connection> hold =
      programmer && parts != nullptr ? parts->Open(*programmer, true, held) : nullptr;
  run.station = station;
  session.beforeMessage = [&run] { SettleAsShown(run); };
  const std::vector<std::string> dumps =
      session.simulation && options.simulation.dumpFile
          ? session.simulation->DumpFileNames(*options.simulation.dumpFile)
          : std::vector<std::string>{};
  if (const int refused = CheckFileRoles(run, dumps); refused != 0) return refused;
  NoteSeveralProgrammers(session, options, output);

  bool readbackFailed = false;
  if (options.readbackFile) {
    session.verdictNote = [&] { return WriteReadback(options, *session.dlg, output, readbackFailed); };
  }
  // Erase is no Program for the operator: it prints its own result.
  session.hideVerdict = options.operation == job::Operation::Erase;
  // Events that need the image and the passes have the command line's own operations run,
  // which tell them.
  const bool button = IsDialogOperation(options, format) && !output.Events().WantsPasses();
  int status = button ? RunButtonOperation(run) : RunOwnOperation(run);
  SettleAtEnd(run, status);
  if (station->Value()) output.Report().serial = station::SerialText(*station->Value());
  output.Report().fields = FieldValues(*station);
  if (station->Finished()) {
    output.Report().record = station->Record();
    output.Report().shift = station->CurrentShift();
  }
  if (station->Failed() && status == kExitCompleted) status = kExitFile;
  if (status == kExitStopped) {
    ReportStop(options, output);
  } else if (status == kExitProgrammer || status == kExitFile) {
    ReportFailure(run);
  }
  ReportMismatches(run);
  output.Report().partCrc = PartCrc(options.operation, *session.dlg);
  output.Report().imageCrc = run.imageCrc;
  TellCrcLines(run);
  if (readbackFailed && status == kExitCompleted) status = kExitFile;
  OutcomeFacts facts = FactsOf(run, status, output.Report().Reason());

  // No Exit: the command line never saves the settings. The dialog goes before the simulated
  // programmers are unplugged.
  session.host.reset();
  session.dlg.reset();
  status = WriteDump(options, session.simulation.get(), status, output);
  if (status != facts.status) {
    facts.status = status;
    facts.reason = output.Report().Reason();
  }
  SetOutcome(output.Report(), facts);
  return status;
}

}  // namespace

Pass PassOf(job::Operation operation) {
  switch (operation) {
    case job::Operation::Write:
      return Pass::Write;
    case job::Operation::Program:
      return Pass::Program;
    case job::Operation::Verify:
      return Pass::Verify;
    case job::Operation::Erase:
      return Pass::Erase;
    case job::Operation::BlankCheck:
      return Pass::BlankCheck;
    default:
      return Pass::Read;
  }
}

OperationReport RunOperation(const job::PartJob& part, const job::StationPlan& plan,
                             const std::optional<sim::ProgrammerSettings>& simulated,
                             RunEvents& events) {
  OperationReport report;
  RunOutput output(events, report);
  const job::Options options{part, plan};
  // Without a store the part's record is still made, for its events.
  PartStation station(options);
  report.outcomeText.clear();
  report.status = OperateOn(station, options, simulated, output);
  if (report.outcomeText.empty()) {
    // Ended before its passes: its outcome from its status alone, and a record of it that is
    // only told, never stored.
    OutcomeFacts facts;
    facts.status = report.status;
    facts.reason = report.Reason();
    facts.stopRequested = StopSignal() != 0;
    SetOutcome(report, facts);
    if (!station.Finished()) {
      report.record = station.Complete(facts.status, facts.reason, VerdictOf(facts));
    }
  }
  return report;
}

}  // namespace engine
