/*
 * Runs the operations the dialog's buttons do not cover: reads, writes and programs with other
 * ranges, formats or guards, plus verify, blank check and erase. Each one builds a PassPlan, runs
 * it on the dialog through RunPass and maps the dialog's last outcome to an exit status with
 * StatusOf. Writes and programs first load the image and tell its CRC. They may refuse before
 * writing, and they read the part once to serve changed-only writing, kept bytes and the backup.
 * They then write from a copy of the image with the kept bytes restored.
 */
#include "cli/own_operations.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "cli/exit_status.h"
#include "cli/image_io.h"
#include "cli/part_guards.h"
#include "cli/reports.h"
#include "files/file_error.h"
#include "station/crc32.h"
#include "transfer/request_masks.h"

namespace cli {
namespace {

// The range the dialog's own Read covers. A read given no range uses it, and IsDialogOperation
// treats a range equal to it as no range at all.
constexpr AddressRange kDialogRead{0x000, 0x3FF};
constexpr AddressRange kWholePart{0x000, IMAGE_LAST_ADDRESS};

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // When the path cannot be made absolute, it is printed as given.
  return error ? path : absolute.lexically_normal().string();
}

void Print(const Run& run, const std::string& line) {
  std::fprintf(run.out, "%s\n", line.c_str());
  // Each line is flushed at once, so it is out before the next pass starts.
  std::fflush(run.out);
}

// Runs one planned pass to its end; its outcome (None when stopped).
Outcome RunPass(Run& run, const PassPlan& plan, const char* progressName) {
  run.session.progressName = progressName;
  run.events.PassStarting(plan.range);
  // When the dialog refuses to start the plan, nothing is awaited, and the result is whatever
  // outcome the dialog last recorded.
  if (run.session.dlg->StartPlannedPass(plan)) RunToTheEnd(run.session, run.progress);
  return run.session.dlg->LastOutcome();
}

// The image file a read cannot write, and why, on standard error.
void ReportUnwritable(const Run& run, int error) {
  std::fprintf(run.err, "dorvane-cli: cannot write the image file '%s': %s\n", run.file.c_str(),
               error != 0 ? FileErrorText(error).c_str() : "is longer than the file name box holds");
}

int StatusOf(const Run& run, Outcome outcome) { return cli::StatusOf(outcome, run.session.stopped); }

// `named`: a sparse image's bytes, whose requests alone are read.
PassPlan ReadPlan(AddressRange range, bool keepLog = false, const BYTE* named = nullptr) {
  PassPlan plan;
  plan.range = range;
  plan.keepLog = keepLog;
  plan.named = named;
  return plan;
}

int RunRead(Run& run) {
  // The output file is opened before the part is read, so an unwritable file is refused without
  // running a pass. The file is committed only after a Completed read.
  const AddressRange range = run.options.range.value_or(kDialogRead);
  ImageFileReplacement output;
  if (!OpenImageOutput(output, run.file, run.format, run.out)) {
    ReportUnwritable(run, output.Error());
    return kExitFile;
  }
  const Outcome outcome = RunPass(run, ReadPlan(range), "Read EEPROM");
  if (outcome != Outcome::Completed) return StatusOf(run, outcome);
  if (!CommitImageOutput(output, run.format, run.session.dlg->ImageBuffer(), range, run.out)) {
    ReportUnwritable(run, output.Error());
    return kExitFile;
  }
  Print(run, Summary(Operation::Read, range, run.file));
  return kExitCompleted;
}

// "Changed only: N of M requests written, K already matched", of the requests that hold a byte
// the image names.
std::string RequestsLine(const Run& run, const LoadedImage& image) {
  // For example, with 12 requests holding named bytes and 5 sent, the line reads "5 of 12 requests
  // written, 7 already matched".
  const int requests =
      RequestsWithNamedBytes(image.named.data(), image.range.first, image.range.last);
  const int sent = run.session.dlg->WriteRequestsSent();
  return "Changed only: " + std::to_string(sent) + " of " + std::to_string(requests) +
         " requests written, " + std::to_string(requests - sent) + " already matched";
}

int RunWriteOrProgram(Run& run) {
  Outcome failure = Outcome::None;
  const std::optional<LoadedImage> image = LoadImage(
      run.file, run.options.format, run.options.offset.value_or(0), run.out, run.err, failure);
  if (!image) return StatusOf(run, failure);
  const BYTE* named = image->named.data();
  // The CRC covers only the bytes the image names within its range. It is stored on the run and
  // told to the events before any guard can refuse.
  run.imageCrc = station::Crc32(image->bytes.data(), image->range, named);
  run.events.Image(*run.imageCrc, image->range);
  if (const int refused = RefuseBeforeWriting(run, image->bytes.data(), image->range, named);
      refused != 0) {
    return refused;
  }

  // What the part holds, so that only the requests that change it go out, the kept bytes go
  // back as they were and the backup has the part's contents: one read for all three.
  std::array<BYTE, IMAGE_BUFFER_SIZE> held{};
  // When PartBytesToRead gives nothing, no read runs and held stays all zeros. An empty list reads
  // the whole range; otherwise only the requests holding the listed bytes are read.
  if (const auto toRead = PartBytesToRead(run.options, image->range, named)) {
    const Outcome read = RunPass(
        run, ReadPlan(image->range, true, toRead->empty() ? nullptr : toRead->data()),
        "Read EEPROM");
    if (read != Outcome::Completed) return StatusOf(run, read);
    // The whole buffer is copied now, because the write pass below reuses the dialog's image
    // buffer.
    std::copy_n(run.session.dlg->ImageBuffer(), held.size(), held.begin());
  }
  if (const int failed = WriteBackup(run, held.data(), image->range); failed != 0) return failed;
  // A copy, so that KeepPartBytes can put the part's own bytes back without touching the loaded
  // image. KeepPartBytes returns the lines that describe what it kept.
  std::array<BYTE, IMAGE_BUFFER_SIZE> bytes = image->bytes;
  const std::vector<std::string> kept =
      KeepPartBytes(run.options, image->range, named, held.data(), bytes.data());

  const bool program = run.options.operation == Operation::Program;
  PassPlan plan;
  plan.kind = program ? PassPlan::Kind::Program : PassPlan::Kind::Write;
  plan.range = image->range;
  plan.image = bytes.data();
  // The pass sees what the part holds only under changed-only, which lets it skip requests that
  // already match.
  plan.held = run.options.changedOnly ? held.data() : nullptr;
  plan.named = named;
  const Outcome outcome = RunPass(run, plan, program ? "Program EEPROM" : "Write EEPROM");

  if (outcome == Outcome::Completed) {
    Print(run, Summary(Operation::Write, image->range, run.file, named));
  }
  // A verified outcome counts as written even when the read-back differed. The changed-only count
  // and the kept-bytes lines are still printed in that case.
  const bool written = outcome == Outcome::Completed || WasVerified(outcome);
  if (run.options.changedOnly && written) Print(run, RequestsLine(run, *image));
  if (written) {
    for (const std::string& line : kept) Print(run, line);
  }
  return StatusOf(run, outcome);
}

int RunVerify(Run& run) {
  Outcome failure = Outcome::None;
  const std::optional<LoadedImage> image = LoadImage(
      run.file, run.options.format, run.options.offset.value_or(0), run.out, run.err, failure);
  if (!image) return StatusOf(run, failure);
  const BYTE* named = image->named.data();
  run.imageCrc = station::Crc32(image->bytes.data(), image->range, named);
  run.events.Image(*run.imageCrc, image->range);
  const Outcome outcome = RunPass(run, ReadPlan(image->range, false, named), "Verify EEPROM");
  if (outcome != Outcome::Completed) return StatusOf(run, outcome);

  // Mismatches go both to the events and to the printed report. Any difference makes the exit
  // status kExitFailed, and no Verified line is printed.
  run.events.Mismatches(image->bytes.data(), run.session.dlg->ImageBuffer(), image->range, named);
  const std::vector<std::string> report = MismatchReport(
      image->bytes.data(), run.session.dlg->ImageBuffer(), image->range, "file", named);
  for (const std::string& line : report) Print(run, line);
  if (!report.empty()) return kExitFailed;
  Print(run, "Verified " + RangeText(image->range, named) + " against " + AbsolutePath(run.file));
  return kExitCompleted;
}

int RunBlankCheck(Run& run) {
  // Blank check and erase default to the whole part, not to the dialog's read range.
  const AddressRange range = run.options.range.value_or(kWholePart);
  const Outcome outcome = RunPass(run, ReadPlan(range), "Blank check");
  if (outcome != Outcome::Completed) return StatusOf(run, outcome);
  bool blank = false;
  Print(run, BlankCheckReport(run.session.dlg->ImageBuffer(), range, blank));
  // BlankCheckReport sets blank, and that alone picks the exit status.
  return blank ? kExitCompleted : kExitFailed;
}

int RunErase(Run& run) {
  const AddressRange range = run.options.range.value_or(kWholePart);
  const std::uint8_t fill = run.options.fill.value_or(0xFF);
  std::array<BYTE, IMAGE_BUFFER_SIZE> image;
  // The whole buffer is filled; the plan's range limits which bytes are actually written.
  image.fill(fill);
  if (const int refused = RefuseBeforeWriting(run, image.data(), range, nullptr); refused != 0) {
    return refused;
  }
  // The part is read for a backup only when a backup directory is set.
  if (run.options.guards.backupDir) {
    const Outcome read = RunPass(run, ReadPlan(range, true), "Read EEPROM");
    if (read != Outcome::Completed) return StatusOf(run, read);
    if (const int failed = WriteBackup(run, run.session.dlg->ImageBuffer(), range); failed != 0) {
      return failed;
    }
  }
  PassPlan plan;
  // A Program pass reads the fill back and compares it, and its two outcomes choose the line
  // printed below.
  plan.kind = PassPlan::Kind::Program;
  plan.range = range;
  plan.image = image.data();
  const Outcome outcome = RunPass(run, plan, "Erase EEPROM");
  char fillText[8];
  // "0x%02X" produces five characters plus the terminator, which fits in the eight bytes.
  std::snprintf(fillText, sizeof fillText, "0x%02X", fill);
  if (outcome == Outcome::ProgramSucceeded) {
    Print(run, "Erased " + RangeText(range) + " to " + fillText);
  } else if (outcome == Outcome::ProgramFailed) {
    // The differing bytes follow.
    Print(run, "Erase failed: " + RangeText(range) + " did not all read back as " + fillText);
  }
  return StatusOf(run, outcome);
}

}  // namespace

bool IsDialogOperation(const Options& options, ImageFormat format) {
  const bool button = options.operation == Operation::Read ||
                      options.operation == Operation::Write ||
                      options.operation == Operation::Program;
  // A range equal to the dialog's read range counts the same as no range.
  const bool dialogRange = !options.range || (options.range->first == kDialogRead.first &&
                                              options.range->last == kDialogRead.last);
  // A non-text format, any other range, changed-only or any guard moves the operation off the
  // dialog's button.
  return button && format == ImageFormat::Text && dialogRange && !options.changedOnly &&
         !options.guards.Any();
}

int RunOwnOperation(Run& run) {
  switch (run.options.operation) {
    case Operation::Read:
      return RunRead(run);
    case Operation::Write:
    case Operation::Program:
      return RunWriteOrProgram(run);
    case Operation::Verify:
      return RunVerify(run);
    case Operation::BlankCheck:
      return RunBlankCheck(run);
    case Operation::Erase:
      return RunErase(run);
    case Operation::List:
      break;
  }
  // List, and any value the switch does not handle, ends as a usage error.
  return kExitUsage;
}

std::string Summary(Operation operation, AddressRange range, const std::string& file,
                    const std::uint8_t* named) {
  const bool read = operation == Operation::Read;
  // A read gives "Read ", the range text, " into " and the file's absolute path; a write or
  // program gives "Wrote ", the range of named bytes and " from ".
  return std::string(read ? "Read " : "Wrote ") + RangeText(range, named) +
         (read ? " into " : " from ") + AbsolutePath(file);
}

}  // namespace cli
