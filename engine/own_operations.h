// The command line's own operations, beyond the dialog's buttons: a read of any range or into a
// binary or Intel HEX file, write and program from such files or of changed requests only,
// verify, blank-check and erase. Each runs the dialog's planned passes, so the log, the device
// search, the progress, the messages and Stop are the buttons'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "job/options.h"
#include "engine/outcome.h"
#include "engine/part_station.h"
#include "engine/run_output.h"
#include "engine/session.h"
#include "files/address_range.h"
#include "files/image_format.h"

namespace engine {

// One operation's run: what it was given and where it reports.
struct Run {
  const job::Options& options;
  Session& session;
  RunOutput& output;
  std::string file;    // the image file, as the dialog's box holds it
  ImageFormat format;  // of that file
  // Verify, program: the CRC-32 of the image file's bytes, as loaded (kept bytes not put in).
  std::optional<std::uint32_t> imageCrc = std::nullopt;
  // ... and the file's own range, which a serial field outside it does not change.
  std::optional<AddressRange> imageRange = std::nullopt;
  PartStation* station = nullptr;  // the station's store, when the run uses it
  std::string port = {};           // the programmer's port as the run began; empty: none
  // What the part held before a write, when the write read it first; empty otherwise.
  std::vector<std::uint8_t> partBefore = {};
};

// Whether the operation is exactly one of the dialog's buttons (a text image file, the
// dialog's range, every request sent), which the command line then clicks.
bool IsDialogOperation(const job::Options& options, ImageFormat format);

// Runs an operation that is not; returns the exit status.
int RunOwnOperation(Run& run);

// With the station's store: the part's record stored as the dialog is about to show the
// operation's end (its verdict or failure), before anything tells it.
void SettleAsShown(Run& run);
// ... or, when nothing was shown, as the operation returns `status`; before its reasons are told.
void SettleAtEnd(Run& run, int status);

// What the run learned that decides the part's outcome, had it ended in `status` with `reason`.
OutcomeFacts FactsOf(const Run& run, int status, const std::string& reason);

// The CRC-32 of the part after a pass that read all of its range: a read, verify or
// blank-check, or the read-back of a Program or erase.
std::optional<std::uint32_t> PartCrc(job::Operation operation, const CDorvaneDlg& dlg);

// "Read ... into PATH" and "Wrote ... from PATH": the line a completed read or write tells;
// `named` as for RangeText.
std::string Summary(job::Operation operation, AddressRange range, const std::string& file,
                    const std::uint8_t* named = nullptr);

}  // namespace engine
