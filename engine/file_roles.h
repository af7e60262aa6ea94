// Each file of a run in one role: no file the command line writes (the read-back, the dumps)
// may be the image file or the log, nor the image file the log, or one would be lost under the
// other. A symbolic link counts as the file it leads to.
#pragma once

#include <string>
#include <vector>

#include "job/options.h"
#include "engine/own_operations.h"

namespace engine {

// Whether the operation reads or writes the image file.
bool UsesImageFile(job::Operation operation);

// Checked before anything is sent: the exit status, with the reason told, or 0
// when every file has a role of its own. `dumps`: the --sim-dump files the run would write.
int CheckFileRoles(const Run& run, const std::vector<std::string>& dumps);

// A file of the run with its role, as a refusal names it ("the log file").
struct RoleFile {
  std::string role;
  std::string path;
};

// The files the options name besides --records: the log (the default one too), the image file,
// the read-back, the --sim-dump file, the job files, the --serial-list file and the SQLite
// file --station-db names.
std::vector<RoleFile> OptionFiles(const job::Options& options);

// --records appends to a file of its own: status 5 with the reason told to `notes` when it is
// one of `others` (links and other spellings included), else 0.
int CheckRecordsFile(const job::Options& options, const std::vector<RoleFile>& others,
                     RunOutput& notes);

}  // namespace engine
