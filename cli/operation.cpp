#include "cli/operation.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/dialog_template.h"
#include "app/resource.h"
#include "cli/exit_status.h"
#include "cli/simulation.h"
#include "cli/stop_signals.h"
#include "dialog/dorvane_dlg.h"
#include "dialog/id_parsing.h"
#include "files/image_replacement.h"
#include "platform/framework/headless_host.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// How long one pump runs before the loop looks at the deadline and the stop signal again.
constexpr std::chrono::milliseconds kPumpSlice{20};
constexpr const char* kProgramSucceeded = "Program EEPROM succeeds!";
constexpr const char* kProgramFailed = "Program EEPROM Failed!";

struct Button {
  Operation operation;
  int id;
  const char* name;  // its caption while no pass runs
};
constexpr Button kButtons[] = {
    {Operation::Read, IDC_READ_EEPROM, "Read EEPROM"},
    {Operation::Write, IDC_WRITE_EEPROM, "Write EEPROM"},
    {Operation::Program, IDC_PROGRAM_EEPROM, "Program EEPROM"},
};

const Button* ButtonFor(Operation operation) {
  for (const Button& button : kButtons) {
    if (button.operation == operation) return &button;
  }
  return nullptr;
}

const Button* ButtonWithId(int id) {
  for (const Button& button : kButtons) {
    if (button.id == id) return &button;
  }
  return nullptr;
}

bool IsPercentCaption(const std::string& text) { return !text.empty() && text.back() == '%'; }

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// The line a completed Read or Write prints, since the dialog shows no message for them.
std::string Summary(Operation operation, const CDorvaneDlg& dlg, const std::string& file) {
  const int first = dlg.m_nMinAddr;
  const int last = dlg.m_nMaxAddr;
  char line[96];
  std::snprintf(line, sizeof line, "%s %d bytes (0x%03X-0x%03X) %s ",
                operation == Operation::Read ? "Read" : "Wrote", last - first + 1, first, last,
                operation == Operation::Read ? "into" : "from");
  return line + AbsolutePath(file);
}

const char* SignalName(int signalNumber) {
  return signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "a signal";
}

}  // namespace

int RunOperation(const Options& options, const std::optional<sim::ProgrammerSettings>& simulated,
                 ProgressDisplay& progress, FILE* out, FILE* err) {
  const Button* button = ButtonFor(options.operation);
  if (button == nullptr) return kExitUsage;

  // Declared first so the dialog is gone before the simulated programmer is unplugged.
  std::unique_ptr<Simulation> simulation;

  RegisterDorvaneDialogTemplate();
  auto dlg = std::make_unique<CDorvaneDlg>();
  auto host = std::make_unique<framework::HeadlessHost>(*dlg);
  if (!host->Created()) {
    std::fprintf(err, "dorvane-cli: the dialog could not be created\n");
    return kExitFailed;
  }
  // The boxes hold the saved settings (or the defaults) now; the options type over them.
  if (options.file) host->SetText(IDC_FILE_NAME, *options.file);
  if (options.vendorId) host->SetText(IDC_VENDOR_ID, *options.vendorId);
  if (options.productId) host->SetText(IDC_PRODUCT_ID, *options.productId);

  if (simulated) {
    sim::ProgrammerSettings settings = *simulated;
    settings.vendorId = ParseUsbId(host->Text(IDC_VENDOR_ID).c_str());
    settings.productId = ParseUsbId(host->Text(IDC_PRODUCT_ID).c_str());
    simulation = std::make_unique<Simulation>(settings);
  }

  std::vector<std::string> messages;
  host->SetObserver(framework::HeadlessObserver{
      [&](const framework::MessageBoxRecord& box) {
        // A message shown as its pass completes (the verification's, a failed image write)
        // follows that pass's 100%, which the dialog may have dropped as a late caption.
        if (dlg->m_bRun != 0 && dlg->m_bIdle != 0) progress.Show(button->name, "100%");
        progress.EndLine();
        std::fprintf(out, "%s\n", box.text.c_str());
        std::fflush(out);
        messages.push_back(box.text);
      },
      [&](int id, const std::string& text) {
        if (const Button* changed = ButtonWithId(id); changed && IsPercentCaption(text)) {
          progress.Show(changed->name, text);
        }
      }});

  const std::string file = host->Text(IDC_FILE_NAME);
  if (!host->Click(button->id)) {
    std::fprintf(err, "dorvane-cli: the %s button could not be pressed\n", button->name);
    return kExitFailed;
  }

  // A Program's read-back starts within the same timer call that ends its write pass, so no
  // worker means the whole operation has ended.
  const Clock::time_point deadline =
      options.timeoutSeconds
          ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(*options.timeoutSeconds))
          : Clock::time_point::max();
  auto mustStop = [&] { return StopSignalled() || Clock::now() >= deadline; };
  bool stopped = false;
  while (dlg->m_hThread != nullptr) {
    if (mustStop()) {
      host->Click(IDC_STOP);
      stopped = true;
      break;
    }
    host->RunUntil([&] { return dlg->m_hThread == nullptr || mustStop(); }, kPumpSlice);
  }
  if (!stopped && messages.empty()) progress.Show(button->name, "100%");
  progress.EndLine();

  bool failed = false;
  bool verified = false;
  bool readBack = false;  // Program's read-back completed and was compared
  for (const std::string& message : messages) {
    readBack |= message == kProgramSucceeded || message == kProgramFailed;
    if (message == kProgramSucceeded) {
      verified = true;
    } else {
      failed = true;
    }
  }
  // The range as read back, verified or not; nothing is written for a read-back that never
  // completed.
  if (readBack && options.readbackFile &&
      !ReplaceImageFile(*options.readbackFile, dlg->m_Image, dlg->m_nMinAddr, dlg->m_nMaxAddr)) {
    std::fprintf(err, "dorvane-cli: cannot write the --readback file '%s'\n",
                 options.readbackFile->c_str());
    failed = true;
  }

  int status = kExitCompleted;
  if (failed) {
    status = kExitFailed;
  } else if (stopped) {
    status = kExitStopped;
    if (!options.quiet) {
      if (StopSignalled()) {
        std::fprintf(err, "dorvane-cli: stopped by %s\n", SignalName(StopSignal()));
      } else {
        std::fprintf(err, "dorvane-cli: stopped after --timeout %g s\n", *options.timeoutSeconds);
      }
    }
  } else if (options.operation == Operation::Program) {
    status = verified ? kExitCompleted : kExitFailed;
  } else {
    std::fprintf(out, "%s\n", Summary(options.operation, *dlg, file).c_str());
  }

  // No Exit: the command line never saves the settings.
  host.reset();
  dlg.reset();

  if (simulation && options.simulation.dumpFile) {
    if (!simulation->Dump(*options.simulation.dumpFile)) {
      std::fprintf(err, "dorvane-cli: cannot write the --sim-dump file '%s'\n",
                   options.simulation.dumpFile->c_str());
      if (status == kExitCompleted) status = kExitFailed;
    }
  }
  std::fflush(out);
  return status;
}

}  // namespace cli
