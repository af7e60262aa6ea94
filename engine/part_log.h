// A station keeps every part's transfer log: one file per part in a folder, written under a
// temporary name and renamed once the part's verdict is known, named by the part's start, its
// port, its serial and its verdict: 20261217T103000Z-sim-1-1007-FAIL.txt. Nothing is removed.
#pragma once

#include <string>

#include "job/options.h"

namespace engine {

// --log-dir, else logs/ beside the last job file, else logs/ in the current folder.
std::string PartLogFolder(const job::Options& options);

// Makes the folder and any missing parents (the folder itself mode 0700). Empty, or why not.
std::string MakePartLogFolder(const std::string& folder);

// "20261217T103000Z" from a record's time "2026-12-17T10:30:00.123Z".
std::string BasicUtc(const std::string& isoTime);

// `text` with anything but letters, digits, '.', '_' and '-' made '_'.
std::string SafeNamePart(const std::string& text);

// The verdict word of a part that ended with `status`, as the station's lines say it: PASS,
// STOP (stopped by a signal or the operator), FAIL.
const char* LogVerdict(int status);

// A new, empty, hidden file in `folder` to write the part's log to until it is named. Empty,
// with `error` set, when none can be made.
std::string TemporaryPartLog(const std::string& folder, const std::string& port,
                             std::string& error);

// Takes the part's log name in the folder: created empty, so no other part takes it; "-2",
// "-3", ... before the extension when it is taken. Empty, with `error` set, when none can be.
std::string ClaimPartLogName(const job::PartLogName& part, const std::string& serial,
                             const char* verdict, std::string& error);

}  // namespace engine
