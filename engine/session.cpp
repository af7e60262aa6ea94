#include "engine/session.h"

#include <algorithm>
#include <csignal>
#include <vector>

#include "engine/device_list.h"
#include "engine/exit_status.h"
#include "engine/stop_signals.h"
#include "dialog/dialog_template.h"
#include "dialog/id_parsing.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
constexpr int kOutputClosed = -1;
#else
constexpr int kOutputClosed = SIGPIPE;
#endif

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifdef _WIN32
    case SIGBREAK:
      return "Ctrl-Break";
    case kConsoleClosed:
      return "the console's close";
#else
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
#endif
    default:
      return "a signal";
  }
}

// The dialog's messages and progress, told as it shows them.
void TellWhatTheDialogShows(Session& session) {
  session.dlg->SetProgressListener([&session](int percent) {
    session.output->Events().Progress(session.pass, percent);
  });
  session.host->SetObserver(framework::HeadlessObserver{
      [&session](const framework::MessageBoxRecord& box) {
        if (session.beforeMessage) session.beforeMessage();
        // A message shown as its pass completes (the verification's, a failed image write)
        // follows that pass's 100%, which the dialog may have dropped as a late caption.
        if (session.dlg->State().passComplete) session.output->Events().Progress(session.pass, 100);
        std::string text = box.text;
        if (WasVerified(session.dlg->LastOutcome())) {
          if (session.hideVerdict) return;
          if (session.verdictNote) text += session.verdictNote();
        }
        session.output->Result(text);
      },
      nullptr});
}

}  // namespace

bool OpenSession(Session& session, const job::Options& options,
                 const std::optional<sim::ProgrammerSettings>& simulated, RunOutput& output) {
  session.deadline = options.timeoutSeconds
                         ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(*options.timeoutSeconds))
                         : Clock::time_point::max();
  RegisterDorvaneDialogTemplate();
  session.dlg = std::make_unique<CDorvaneDlg>();
  session.host = std::make_unique<framework::HeadlessHost>(*session.dlg);
  if (!session.host->Created()) return false;
  framework::HeadlessHost& host = *session.host;
  // The boxes hold the saved settings (or the defaults) now; the options type over them.
  if (options.file) host.SetText(IDC_FILE_NAME, *options.file);
  if (options.vendorId) host.SetText(IDC_VENDOR_ID, *options.vendorId);
  if (options.productId) host.SetText(IDC_PRODUCT_ID, *options.productId);
  if (options.devicePath) session.dlg->SetDevicePath(*options.devicePath);
  if (options.logFile) session.dlg->SetLogPath(*options.logFile);
  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    settings.vendorId = ParseUsbId(host.Text(IDC_VENDOR_ID).c_str());
    settings.productId = ParseUsbId(host.Text(IDC_PRODUCT_ID).c_str());
    session.simulation = sim::MakeSimulation(settings, options.simulation);
  }
  session.output = &output;
  TellWhatTheDialogShows(session);
  return true;
}

// A Program's read-back starts within the call that ends its write pass, so no pass running
// means the pass (or the whole Program) has ended. The loop sleeps until the dialog has
// something to do; the dialog's own pass timer wakes it while a pass runs, so a signal is seen
// within a tick.
void RunToTheEnd(Session& session) {
  auto mustStop = [&] {
    return StopSignalled() || StopWhenOutputClosed() || Clock::now() >= session.deadline;
  };
  while (session.dlg->IsPassRunning()) {
    if (mustStop()) {
      session.host->Click(IDC_STOP);
      session.stopped = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min(session.deadline - Clock::now(), Clock::duration(std::chrono::hours(1))));
    session.host->RunUntil([&] { return !session.dlg->IsPassRunning() || mustStop(); },
                           std::max(left, std::chrono::milliseconds(0)));
  }
  if (session.dlg->LastOutcome() == Outcome::Completed) {
    session.output->Events().Progress(session.pass, 100);
  }
  session.output->Events().PassEnded();
}

int StatusOf(Outcome outcome, bool stopped) {
  switch (outcome) {
    case Outcome::Completed:
    case Outcome::ProgramSucceeded:
      return kExitCompleted;
    case Outcome::None:
      return stopped ? kExitStopped : kExitFailed;
    case Outcome::ProgramFailed:
      return kExitFailed;
    case Outcome::ConnectFailed:
    case Outcome::Disconnected:
      return kExitProgrammer;
    case Outcome::LogFileFailed:
    case Outcome::FileFailed:
    case Outcome::BadLine:
    case Outcome::BadFile:
    case Outcome::NoData:
    case Outcome::WriteFailed:
      return kExitFile;
  }
  return kExitFailed;
}

std::string StopLine(const job::Options& options) {
  // A station's first signal only asks to finish; it is still what stopped the run.
  const int signalNumber = StopSignal() != 0 ? StopSignal() : FinishSignal();
  if (signalNumber == kOutputClosed) return "stopped: standard output was closed";
  if (signalNumber == kStopButton) return "stopped by the operator";
  if (signalNumber != 0) return std::string("stopped by ") + SignalName(signalNumber);
  char line[64];
  std::snprintf(line, sizeof line, "stopped after --timeout %g s", options.timeoutSeconds.value_or(0));
  return line;
}

void ReportStop(const job::Options& options, RunOutput& output) {
  output.Failure(StopLine(options));
}

std::optional<std::string> ProgrammerPath(const Session& session, const job::Options& options) {
  if (options.devicePath) return options.devicePath;
  const std::vector<std::string> paths =
      PathsWithIds(ParseUsbId(session.host->Text(IDC_VENDOR_ID).c_str()),
                   ParseUsbId(session.host->Text(IDC_PRODUCT_ID).c_str()));
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

}  // namespace engine
