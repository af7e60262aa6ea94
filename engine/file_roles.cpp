/*
 * Checks, before anything is sent, that each file of a run keeps one role; NamesSameFile matches
 * links and other spellings of the same file. CheckFileRoles tests the image file against the log,
 * then each written file against the image, the log and, for the read-back, the dumps. It then
 * hands the files known only after the session opened to CheckRecordsFile. OptionFiles builds such
 * a list from the options alone.
 */
#include "engine/file_roles.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "engine/exit_status.h"
#include "dialog/dorvane_dlg.h"
#include "files/same_file.h"
#include "files/transfer_log.h"
#include "station/connection_string.h"

namespace engine {

bool UsesImageFile(job::Operation operation) {
  return operation == job::Operation::Read || operation == job::Operation::Write ||
         operation == job::Operation::Program || operation == job::Operation::Verify;
}

int CheckFileRoles(const Run& run, const std::vector<std::string>& dumps) {
  const std::string& log = run.session.dlg->LogPath();
  const bool image = UsesImageFile(run.options.operation);
  // An image file that is the log gets the dialog's FileFailed message as its result, besides the
  // failure line.
  if (image && NamesSameFile(run.file, log)) {
    run.output.Result(OutcomeMessage(Outcome::FileFailed));
    run.output.Failure(base::Format("cannot use the image file '%s': is the log file",
                 run.file.c_str()));
    return kExitFile;
  }
  const auto isDump = [&dumps](const std::string& path) {
    return std::any_of(dumps.begin(), dumps.end(),
                       [&path](const std::string& dump) { return NamesSameFile(path, dump); });
  };
  // The read-back comes first and then the dumps in their order; only the first clash found is
  // reported.
  std::vector<std::pair<std::string, std::string>> written;  // option, path
  if (run.options.readbackFile) written.emplace_back("--readback", *run.options.readbackFile);
  for (const std::string& dump : dumps) written.emplace_back("--sim-dump", dump);
  for (const auto& [option, path] : written) {
    // When a path matches several files, the image file's reason wins over the log's, and the
    // log's over a dump's.
    const char* reason = image && NamesSameFile(path, run.file)   ? "is the image file"
                         : NamesSameFile(path, log)                ? "is the log file"
                         : option == "--readback" && isDump(path) ? "is the --sim-dump file"
                                                                   : nullptr;
    if (reason == nullptr) continue;
    run.output.Failure(base::Format("cannot write the %s file '%s': %s", option.c_str(),
                 path.c_str(), reason));
    return kExitFile;
  }
  // Known only now: the image file the dialog saved, each programmer's dump.
  std::vector<RoleFile> others{{"the log file", log}};
  if (image) others.push_back({"the image file", run.file});
  for (const std::string& dump : dumps) others.push_back({"the --sim-dump file", dump});
  return CheckRecordsFile(run.options, others, run.output);
}

std::vector<RoleFile> OptionFiles(const job::Options& options) {
  // The log is listed even without --log, under TRANSFER_LOG_NAME.
  std::vector<RoleFile> files{{"the log file", options.logFile.value_or(TRANSFER_LOG_NAME)}};
  if (options.file) files.push_back({"the image file", *options.file});
  if (options.readbackFile) files.push_back({"the --readback file", *options.readbackFile});
  if (options.simulation.dumpFile) {
    files.push_back({"the --sim-dump file", *options.simulation.dumpFile});
  }
  for (const std::string& job : options.jobFiles) files.push_back({"the job file", job});
  for (const job::SerialSource& source : options.station.fields) {
    if (source.list) files.push_back({"the --serial-list file", *source.list});
  }
  const std::optional<std::string>& database = options.station.database;
  // A Postgres connection names no file, so only another kind of --station-db value is compared.
  if (database && !station::IsPostgresConnection(*database)) {
    files.push_back({"the station database", *database});
  }
  return files;
}

int CheckRecordsFile(const job::Options& options, const std::vector<RoleFile>& others, RunOutput& notes) {
  // Without --records there is nothing to check; otherwise the first file it matches decides the
  // refusal.
  if (!options.station.recordsFile) return 0;
  const std::string& records = *options.station.recordsFile;
  for (const RoleFile& other : others) {
    if (!NamesSameFile(records, other.path)) continue;
    notes.Failure(base::Format("cannot write the records file '%s': is %s",
                 records.c_str(), other.role.c_str()));
    return kExitFile;
  }
  return 0;
}

}  // namespace engine
