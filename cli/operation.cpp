#include "cli/operation.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "cli/exit_status.h"
#include "cli/simulation.h"
#include "cli/stop_signals.h"
#include "dialog/dialog_template.h"
#include "dialog/dorvane_dlg.h"
#include "dialog/id_parsing.h"
#include "files/image_replacement.h"
#include "platform/framework/headless_host.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;


int ButtonFor(Operation operation) {
  switch (operation) {
    case Operation::Read:
      return IDC_READ_EEPROM;
    case Operation::Write:
      return IDC_WRITE_EEPROM;
    case Operation::Program:
      return IDC_PROGRAM_EEPROM;
    case Operation::List:
      break;
  }
  return 0;
}

bool IsPercentCaption(const std::string& text) { return !text.empty() && text.back() == '%'; }

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// The line a completed Read or Write prints, since the dialog shows no message for them.
std::string Summary(Operation operation, AddressRange range, const std::string& file) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %d bytes (0x%03X-0x%03X) %s ",
                operation == Operation::Read ? "Read" : "Wrote", range.last - range.first + 1,
                range.first, range.last, operation == Operation::Read ? "into" : "from");
  return line + AbsolutePath(file);
}

const char* SignalName(int signalNumber) {
  return signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "a signal";
}

// The exit status an operation's end stands for.
int StatusOf(Outcome outcome, bool stopped) {
  switch (outcome) {
    case Outcome::Completed:
    case Outcome::ProgramSucceeded:
      return kExitCompleted;
    case Outcome::None:
      return stopped ? kExitStopped : kExitFailed;
    default:
      return kExitFailed;
  }
}

// The dialog on the headless backend, with the options typed into its boxes.
struct Session {
  std::unique_ptr<Simulation> simulation;  // outlives the dialog, which may still hold it open
  std::unique_ptr<CDorvaneDlg> dlg;
  std::unique_ptr<framework::HeadlessHost> host;
};

bool OpenSession(Session& session, const Options& options,
                 const std::optional<sim::ProgrammerSettings>& simulated) {
  RegisterDorvaneDialogTemplate();
  session.dlg = std::make_unique<CDorvaneDlg>();
  session.host = std::make_unique<framework::HeadlessHost>(*session.dlg);
  if (!session.host->Created()) return false;
  framework::HeadlessHost& host = *session.host;
  // The boxes hold the saved settings (or the defaults) now; the options type over them.
  if (options.file) host.SetText(IDC_FILE_NAME, *options.file);
  if (options.vendorId) host.SetText(IDC_VENDOR_ID, *options.vendorId);
  if (options.productId) host.SetText(IDC_PRODUCT_ID, *options.productId);
  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    settings.vendorId = ParseUsbId(host.Text(IDC_VENDOR_ID).c_str());
    settings.productId = ParseUsbId(host.Text(IDC_PRODUCT_ID).c_str());
    session.simulation = std::make_unique<Simulation>(settings);
  }
  return true;
}

// Messages to standard output, progress to the display, as the dialog shows them.
void ShowWhatTheDialogShows(Session& session, int button, ProgressDisplay& progress, FILE* out) {
  const CDorvaneDlg& dlg = *session.dlg;
  session.host->SetObserver(framework::HeadlessObserver{
      [&dlg, &progress, out, button](const framework::MessageBoxRecord& box) {
        // A message shown as its pass completes (the verification's, a failed image write)
        // follows that pass's 100%, which the dialog may have dropped as a late caption.
        if (dlg.State().passComplete) progress.Show(OperationCaption(button), "100%");
        progress.EndLine();
        std::fprintf(out, "%s\n", box.text.c_str());
        std::fflush(out);
      },
      [&progress](int id, const std::string& text) {
        if (const char* caption = OperationCaption(id); caption && IsPercentCaption(text)) {
          progress.Show(caption, text);
        }
      }});
}

// Pumps the dialog until no pass runs (a Program's read-back starts within the call that ends
// its write pass, so no pass means the whole operation has ended), or clicks Stop at the
// deadline or on a stop signal. The loop sleeps until the dialog has something to do; the
// dialog's own pass timer wakes it while a pass runs, so a signal is seen within a tick.
// True when it stopped the operation.
bool RunToTheEnd(Session& session, const std::optional<double>& timeoutSeconds) {
  const Clock::time_point deadline =
      timeoutSeconds ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(*timeoutSeconds))
                     : Clock::time_point::max();
  auto mustStop = [&] { return StopSignalled() || Clock::now() >= deadline; };
  while (session.dlg->IsPassRunning()) {
    if (mustStop()) {
      session.host->Click(IDC_STOP);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min(deadline - Clock::now(), Clock::duration(std::chrono::hours(1))));
    session.host->RunUntil([&] { return !session.dlg->IsPassRunning() || mustStop(); },
                           std::max(left, std::chrono::milliseconds(0)));
  }
  return false;
}

void ReportStop(const Options& options, FILE* err) {
  if (options.quiet) return;
  if (StopSignalled()) {
    std::fprintf(err, "dorvane-cli: stopped by %s\n", SignalName(StopSignal()));
  } else {
    std::fprintf(err, "dorvane-cli: stopped after --timeout %g s\n", *options.timeoutSeconds);
  }
}

// The read-back as it was compared, verified or not; nothing for one that never completed.
int WriteReadback(const Options& options, const CDorvaneDlg& dlg, int status, FILE* err) {
  if (!options.readbackFile || !WasVerified(dlg.LastOutcome())) return status;
  const AddressRange range = dlg.LastRange();
  if (ReplaceImageFile(*options.readbackFile, dlg.ImageBuffer(), range.first, range.last)) {
    return status;
  }
  std::fprintf(err, "dorvane-cli: cannot write the --readback file '%s'\n",
               options.readbackFile->c_str());
  return kExitFailed;
}

int WriteDump(const Options& options, const Simulation* simulation, int status, FILE* err) {
  if (simulation == nullptr || !options.simulation.dumpFile) return status;
  if (simulation->Dump(*options.simulation.dumpFile)) return status;
  std::fprintf(err, "dorvane-cli: cannot write the --sim-dump file '%s'\n",
               options.simulation.dumpFile->c_str());
  return status == kExitCompleted ? kExitFailed : status;
}

}  // namespace

int RunOperation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
                 ProgressDisplay& progress, FILE* out, FILE* err) {
  const int button = ButtonFor(options.operation);
  if (button == 0) return kExitUsage;

  Session session;
  if (!OpenSession(session, options, simulated)) {
    std::fprintf(err, "dorvane-cli: the dialog could not be created\n");
    return kExitFailed;
  }
  ShowWhatTheDialogShows(session, button, progress, out);

  const std::string file = session.host->Text(IDC_FILE_NAME);
  if (!session.host->Click(button)) {
    std::fprintf(err, "dorvane-cli: the %s button could not be pressed\n",
                 OperationCaption(button));
    return kExitFailed;
  }
  const bool stopped = RunToTheEnd(session, options.timeoutSeconds);
  const Outcome outcome = session.dlg->LastOutcome();
  if (outcome == Outcome::Completed) progress.Show(OperationCaption(button), "100%");
  progress.EndLine();

  int status = StatusOf(outcome, stopped);
  if (status == kExitStopped) ReportStop(options, err);
  if (outcome == Outcome::Completed) {
    std::fprintf(out, "%s\n", Summary(options.operation, session.dlg->LastRange(), file).c_str());
  }
  status = WriteReadback(options, *session.dlg, status, err);

  // No Exit: the command line never saves the settings. The dialog goes before the simulated
  // programmer is unplugged.
  session.host.reset();
  session.dlg.reset();
  status = WriteDump(options, session.simulation.get(), status, err);
  std::fflush(out);
  return status;
}

}  // namespace cli
