/*
 * Refuses a run whose files collide, before anything is written. The image file may not be the
 * log. The --readback and --sim-dump outputs may be neither the image file (for operations that
 * use one) nor the log. The first clash found prints a line and returns kExitFile; with no clash
 * the result is 0.
 */
#include "cli/file_roles.h"

#include <utility>

#include "cli/exit_status.h"
#include "dialog/dorvane_dlg.h"
#include "files/same_file.h"

namespace cli {

bool UsesImageFile(Operation operation) {
  return operation == Operation::Read || operation == Operation::Write ||
         operation == Operation::Program || operation == Operation::Verify;
}

int CheckFileRoles(const Run& run, const std::vector<std::string>& dumps) {
  const std::string& log = run.session.dlg->LogPath();
  const bool image = UsesImageFile(run.options.operation);
  // Only this clash also prints the FileFailed outcome message on run.out; the output clashes
  // below write to run.err alone.
  if (image && NamesSameFile(run.file, log)) {
    std::fprintf(run.out, "%s\n", OutcomeMessage(Outcome::FileFailed).c_str());
    std::fprintf(run.err, "dorvane-cli: cannot use the image file '%s': is the log file\n",
                 run.file.c_str());
    return kExitFile;
  }
  std::vector<std::pair<std::string, std::string>> written;  // option, path
  if (run.options.readbackFile) written.emplace_back("--readback", *run.options.readbackFile);
  for (const std::string& dump : dumps) written.emplace_back("--sim-dump", dump);
  for (const auto& [option, path] : written) {
    // The image file is tested first, so a path that is both the image file and the log is
    // reported as the image file.
    const char* reason = image && NamesSameFile(path, run.file) ? "is the image file"
                         : NamesSameFile(path, log)              ? "is the log file"
                                                                 : nullptr;
    if (reason == nullptr) continue;
    std::fprintf(run.err, "dorvane-cli: cannot write the %s file '%s': %s\n", option.c_str(),
                 path.c_str(), reason);
    return kExitFile;
  }
  return 0;
}

}  // namespace cli
