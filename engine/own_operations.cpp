/*
 * Runs the engine's own operations on the dialog (read, write, program, verify, blank check and
 * erase), each built from planned passes that RunPass starts and runs to the end. Each operation
 * loads or reads what it needs, plans its pass and, on its way to an exit status, settles the
 * part's record through Settle, which gathers programmer, port, reached fields, range, image, part
 * CRC and verdict before the station finishes it. Serial fields go into the image before the write
 * pass. FactsOf, PartCrc, SettleAsShown and SettleAtEnd settle a record from what the dialog last
 * showed.
 */
#include "engine/own_operations.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "engine/exit_status.h"
#include "engine/failure_report.h"
#include "engine/image_io.h"
#include "engine/part_guards.h"
#include "engine/reports.h"
#include "engine/stop_signals.h"
#include "files/file_error.h"
#include "station/crc32.h"
#include "transfer/reports.h"
#include "transfer/request_masks.h"

namespace engine {
namespace {

// The read range when --range is absent, and the only range IsDialogOperation leaves to the
// dialog; kWholePart is the default for blank check and erase.
constexpr AddressRange kDialogRead{0x000, 0x3FF};
constexpr AddressRange kWholePart{0x000, IMAGE_LAST_ADDRESS};

// Falls back to the path as given when the filesystem cannot make it absolute; otherwise the
// result is normalized, so records and summaries name one form of the path.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

void Print(Run& run, const std::string& line) { run.output.Result(line); }

// The programmer's path as records name it; empty when none is present.
std::string ProgrammerPath(const Run& run) {
  return engine::ProgrammerPath(run.session, run.options).value_or("");
}

// The part's record, stored (with its number settled) before its result is printed.
void Settle(Run& run, int status, const std::string& reason = {}) {
  // A run without a station, or one whose part already finished, records nothing, which also keeps
  // a record from being finished twice.
  if (run.station == nullptr || run.station->Finished()) return;
  run.station->SetProgrammer(ProgrammerPath(run));
  run.station->SetPortName(run.port);
  // A field counts as reached when the dialog's write reach got as far as the field's first
  // address.
  for (std::size_t field = 0; field < run.station->FieldCount(); ++field) {
    run.station->SetFieldReached(
        field, run.session.dlg->WriteReach() >= run.station->Source(field).field->address);
  }
  // The dialog's own passes (a run without a store) leave the range and the image to be read
  // off the dialog once they are done.
  const CDorvaneDlg& dlg = *run.session.dlg;
  // The range is taken off the dialog only when nothing set it and the pass completed or verified.
  const bool done = dlg.LastOutcome() == Outcome::Completed || WasVerified(dlg.LastOutcome());
  if (!run.station->Record().range && done) run.station->SetRange(dlg.LastRange());
  // The image is set only for Program with a verified outcome and none set yet; its CRC is
  // run.imageCrc when an image was loaded, else one computed over the dialog's written image.
  if (run.station->Record().image.empty() && run.options.operation == job::Operation::Program &&
      WasVerified(dlg.LastOutcome())) {
    run.station->SetImage(AbsolutePath(run.file),
                          run.imageCrc.value_or(station::Crc32(dlg.WrittenImage(),
                                                               dlg.LastRange(), dlg.NamedBytes())));
  }
  // PartCrc yields nothing unless the pass verified or a reading operation completed.
  run.station->SetPartCrc(PartCrc(run.options.operation, dlg));
  // FactsOf sees the station's RecordReason for this status, while Finish gets the reason as it
  // was passed.
  const OutcomeFacts facts = FactsOf(run, status, run.station->RecordReason(status, reason));
  run.station->Finish(status, reason, VerdictOf(facts), run.output);
}

// The first address where the two differ among those that count, and how many do.
void CountMismatches(Run& run, const BYTE* expected, const BYTE* device, AddressRange range,
                     const BYTE* named) {
  // Only a run with a station keeps the count; bytes outside named, when it is given, and matching
  // bytes are skipped. Bytes differing at 0x10 and 0x12 give first 0x10 and a count of 2.
  if (run.station == nullptr) return;
  std::optional<int> first;
  int count = 0;
  for (int address = range.first; address <= range.last; ++address) {
    if ((named != nullptr && named[address] == 0) || expected[address] == device[address]) continue;
    if (!first) first = address;
    ++count;
  }
  run.station->SetMismatches(first, count);
}

// A fill of 255 prints as 0xFF after RangeText's wording of the range.
std::string EraseFailedLine(AddressRange range, std::uint8_t fill, const BYTE* named) {
  char fillText[8];
  std::snprintf(fillText, sizeof fillText, "0x%02X", fill);
  return "Erase failed: " + RangeText(range, named) + " did not all read back as " + fillText;
}

// Declared ahead because PlaceSerial reads the part with both.
Outcome RunPass(Run& run, const PassPlan& plan, Pass pass);
PassPlan ReadPlan(AddressRange range, bool keepLog = false, const BYTE* named = nullptr);

// A field's value (the one it holds, with --serial-keep; else the command's or the pool's)
// placed in `image` at the field, which `named` then marks and `range` holds. 0, or the exit
// status of a refusal or of the read.
int PlaceSerial(Run& run, std::size_t index, BYTE* image, BYTE* named, AddressRange& range) {
  const job::SerialSource& source = run.station->Source(index);
  const station::SerialField& field = *source.field;
  // The field's final address: a field at 0x100 of length 4 ends at 0x103.
  const int last = field.address + field.length - 1;
  std::vector<std::uint8_t> laid;
  std::string from;
  // With --serial-keep the field is read first, and a read that does not complete returns its
  // status. The held value is kept only when any byte is other than 0xFF; otherwise a new value is
  // drawn below.
  if (source.keep) {
    // A reworked part keeps its identity: what it holds there, unless erased.
    const AddressRange where{field.address, static_cast<std::uint16_t>(last)};
    const Outcome read = RunPass(run, ReadPlan(where, true, nullptr), Pass::Read);
    if (read != Outcome::Completed) return engine::StatusOf(read, run.session.stopped);
    const BYTE* held = run.session.dlg->ImageBuffer() + field.address;
    if (std::any_of(held, held + field.length, [](BYTE b) { return b != 0xFF; })) {
      laid.assign(held, held + field.length);
      run.station->Keep(index, laid);
      from = "kept: the part holds it";
    }
  }
  // A non-zero refusal from the command or the pool ends the placing with that status; the copy
  // below reads field.length bytes from laid.
  if (laid.empty()) {
    const std::string programmer = ProgrammerPath(run);
    const int refused = source.command
                            ? run.station->FromCommand(index, programmer, run.session.deadline,
                                                       laid, run.output)
                            : run.station->Draw(index, programmer, laid, run.output);
    if (refused != 0) return refused;
    from = source.command ? "from --serial-cmd" : "from the pool '" + *source.pool + "'";
  }
  for (int i = 0; i < field.length; ++i) {
    image[field.address + i] = laid[static_cast<std::size_t>(i)];
    named[field.address + i] = 1;
  }
  // The range widens to cover the field, so a field outside the image's range is still written:
  // 0x000-0x0FF with a field at 0x200-0x203 becomes 0x000-0x203.
  range.first = std::min<std::uint16_t>(range.first, field.address);
  range.last = std::max<std::uint16_t>(range.last, static_cast<std::uint16_t>(last));
  char where[32];
  std::snprintf(where, sizeof where, "0x%03X-0x%03X", field.address, last);
  const std::string value = station::SerialText(*run.station->Value(index));
  run.output.Tell(LineKind::Serial, "Serial " + value + " " + from + " at " + where);
  // Only the first field's value becomes the report's serial.
  if (index == 0) run.output.Report().serial = value;
  return 0;
}

// Every field's value placed, in their order: the first refusal ends it.
int PlaceSerials(Run& run, BYTE* image, BYTE* named, AddressRange& range) {
  // With no station there are no fields, so nothing is placed and 0 comes back.
  if (run.station == nullptr) return 0;
  for (std::size_t field = 0; field < run.station->FieldCount(); ++field) {
    if (const int refused = PlaceSerial(run, field, image, named, range); refused != 0) {
      return refused;
    }
  }
  return 0;
}

// Runs one planned pass to its end; its outcome (None when stopped).
Outcome RunPass(Run& run, const PassPlan& plan, Pass pass) {
  // The pass is stored on the session first, and PassStarting is told even when the dialog
  // declines the plan; LastOutcome is then whatever the dialog last held.
  run.session.pass = pass;
  run.output.Events().PassStarting(plan.range);
  if (run.session.dlg->StartPlannedPass(plan)) RunToTheEnd(run.session);
  return run.session.dlg->LastOutcome();
}

// The image file a read cannot write, and why, on standard error.
void ReportUnwritable(Run& run, int error) {
  // An error of 0 means the name is too long for the dialog's file name box; the record settles
  // with kExitFile before the failure line is told.
  const std::string line = "cannot write the image file '" + run.file + "': " +
                           (error != 0 ? FileErrorText(error) : "is longer than the file name box holds");
  Settle(run, kExitFile, line);
  run.output.Failure(line);
}

int StatusOf(const Run& run, Outcome outcome) { return engine::StatusOf(outcome, run.session.stopped); }

// `named`: a sparse image's bytes, whose requests alone are read.
PassPlan ReadPlan(AddressRange range, bool keepLog, const BYTE* named) {
  PassPlan plan;
  plan.range = range;
  plan.keepLog = keepLog;
  plan.named = named;
  return plan;
}

int RunRead(Run& run) {
  // The output file is opened before the pass, so an unwritable file fails before the part is
  // read. It is committed only after a completed pass; a pass that does not complete leaves it
  // uncommitted.
  const AddressRange range = run.options.range.value_or(kDialogRead);
  if (run.station) run.station->SetRange(range);
  ImageFileReplacement output;
  if (!OpenImageOutput(output, run.file, run.format, run.output)) {
    ReportUnwritable(run, output.Error());
    return kExitFile;
  }
  const Outcome outcome = RunPass(run, ReadPlan(range), Pass::Read);
  if (outcome != Outcome::Completed) return StatusOf(run, outcome);
  if (!CommitImageOutput(output, run.format, run.session.dlg->ImageBuffer(), range, run.output)) {
    ReportUnwritable(run, output.Error());
    return kExitFile;
  }
  // The image CRC is of the bytes read over the range, set before Settle so the record carries it.
  if (run.station) {
    run.station->SetImage(AbsolutePath(run.file),
                          station::Crc32(run.session.dlg->ImageBuffer(), range));
  }
  Settle(run, kExitCompleted);
  Print(run, Summary(job::Operation::Read, range, run.file));
  return kExitCompleted;
}

// "Changed only: N of M requests written, K already matched", of the requests that hold a byte
// the image names.
std::string RequestsLine(const Run& run, const LoadedImage& image) {
  // The last number is requests minus sent: with 8 requests naming bytes and 3 written, the line
  // reads "3 of 8 requests written, 5 already matched".
  const int requests =
      RequestsWithNamedBytes(image.named.data(), image.range.first, image.range.last);
  const int sent = run.session.dlg->WriteRequestsSent();
  return "Changed only: " + std::to_string(sent) + " of " + std::to_string(requests) +
         " requests written, " + std::to_string(requests - sent) + " already matched";
}

// Program reads back only the requests it writes, but a --readback file holds the whole range:
// then the read-back reads all of it, and the operator is told when that is more.
void NoteWholeReadBack(Run& run, PassPlan& plan) {
  plan.readBackWholeRange = true;
  // Counts requests over the range in MAX_CHUNK_BYTES steps; when every one already holds a named
  // byte, reading the whole range adds nothing and no note is told. With 16-byte chunks,
  // 0x000-0x0FF is 255/16+1 = 16 requests.
  const int requests =
      (plan.range.last - plan.range.first) / static_cast<int>(MAX_CHUNK_BYTES) + 1;
  if (RequestsWithNamedBytes(plan.named, plan.range.first, plan.range.last) == requests) return;
  char range[32];
  std::snprintf(range, sizeof range, "0x%03X-0x%03X", plan.range.first, plan.range.last);
  run.output.Note(std::string("--readback: reading back the whole range ") + range +
                  " for the file, not only the requests written");
}

int RunWriteOrProgram(Run& run) {
  Outcome failure = Outcome::None;
  std::optional<LoadedImage> image = LoadImage(
      run.file, run.options.format, run.options.offset.value_or(0), run.output, failure);
  // A load failure settles the record with the failure's status and message and ends the run
  // before any pass.
  if (!image) {
    Settle(run, StatusOf(run, failure), OutcomeMessage(failure));
    return StatusOf(run, failure);
  }
  BYTE* const named = image->named.data();
  // Covers only the named bytes over the loaded range, and is taken before the serials go in, so
  // it is the CRC of the file as loaded.
  run.imageCrc = station::Crc32(image->bytes.data(), image->range, named);
  run.imageRange = image->range;
  run.output.Events().ImageLoaded(*run.imageCrc, image->range);
  if (run.station) run.station->SetImage(AbsolutePath(run.file), *run.imageCrc);
  // A non-zero refusal returns at once, before the part is read or written.
  if (const int refused = RefuseBeforeWriting(run, image->bytes.data(), image->range, named);
      refused != 0) {
    return refused;
  }
  // The number goes in before any pass, so a changed-only read covers its field too.
  if (const int refused = PlaceSerials(run, image->bytes.data(), named, image->range);
      refused != 0) {
    return refused;
  }
  // Set after PlaceSerials, so the record's range includes any widening for serial fields.
  if (run.station) run.station->SetRange(image->range);

  // What the part holds, so that only the requests that change it go out, the kept bytes go
  // back as they were, the backup has the part's contents and a sparse image's requests keep
  // the part's other bytes: one read for all four.
  std::array<BYTE, IMAGE_BUFFER_SIZE> held{};
  // No value means no read. An empty set reads the whole range; otherwise only the requests of
  // those bytes are read. Without a read, held stays all zero and is still passed on to
  // WriteBackup and KeepPartBytes.
  const auto toRead = PartBytesToRead(run.options, image->range, named);
  if (toRead) {
    const Outcome read = RunPass(
        run, ReadPlan(image->range, true, toRead->empty() ? nullptr : toRead->data()),
        Pass::Read);
    if (read != Outcome::Completed) return StatusOf(run, read);
    std::copy_n(run.session.dlg->ImageBuffer(), held.size(), held.begin());
    // partBefore lets FactsOf check a failed write against what the part held; when it is left
    // empty, NothingWrittenChanged falls back to the one-fill-byte rule.
    run.partBefore.assign(held.begin(), held.end());
  }
  if (const int failed = WriteBackup(run, held.data(), image->range); failed != 0) return failed;
  // A copy takes the part bytes that KeepPartBytes restores, so the loaded image itself stays as
  // loaded.
  std::array<BYTE, IMAGE_BUFFER_SIZE> bytes = image->bytes;
  const std::vector<std::string> kept =
      KeepPartBytes(run.options, image->range, named, held.data(), bytes.data());

  const bool program = run.options.operation == job::Operation::Program;
  PassPlan plan;
  plan.kind = program ? PassPlan::Kind::Program : PassPlan::Kind::Write;
  plan.range = image->range;
  plan.image = bytes.data();
  // held is the changed-only baseline only with --changedOnly, while heldAround goes in whenever
  // the part was read.
  plan.held = run.options.changedOnly ? held.data() : nullptr;
  plan.heldAround = toRead ? held.data() : nullptr;
  plan.named = named;
  if (program && run.options.readbackFile) NoteWholeReadBack(run, plan);
  const Outcome outcome = RunPass(run, plan, program ? Pass::Program : Pass::Write);

  // Only a completed pass settles and prints here; any other outcome returns its status without
  // settling the record.
  if (outcome == Outcome::Completed) {
    Settle(run, kExitCompleted);
    Print(run, Summary(job::Operation::Write, image->range, run.file, named));
  }
  // The requests line and the kept lines print for a completed pass or one that WasVerified
  // accepts.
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
      run.file, run.options.format, run.options.offset.value_or(0), run.output, failure);
  if (!image) {
    Settle(run, StatusOf(run, failure), OutcomeMessage(failure));
    return StatusOf(run, failure);
  }
  const BYTE* named = image->named.data();
  run.imageCrc = station::Crc32(image->bytes.data(), image->range, named);
  run.imageRange = image->range;
  run.output.Events().ImageLoaded(*run.imageCrc, image->range);
  if (run.station) {
    run.station->SetImage(AbsolutePath(run.file), *run.imageCrc);
    run.station->SetRange(image->range);
  }
  // The verify pass reads only the requests of named bytes; a pass that does not complete returns
  // its status without settling.
  const Outcome outcome = RunPass(run, ReadPlan(image->range, false, named), Pass::Verify);
  if (outcome != Outcome::Completed) return StatusOf(run, outcome);

  // The record gets its mismatch count before Settle, so FactsOf finds the first address there.
  // The record's reason is the report's last line, and the mismatch lines are told only after the
  // record settles.
  const std::vector<std::string> report = MismatchReport(
      image->bytes.data(), run.session.dlg->ImageBuffer(), image->range, "file", named);
  CountMismatches(run, image->bytes.data(), run.session.dlg->ImageBuffer(), image->range, named);
  Settle(run, report.empty() ? kExitCompleted : kExitFailed, report.empty() ? "" : report.back());
  TellMismatches(run.output, image->bytes.data(), run.session.dlg->ImageBuffer(), image->range,
                 "file", named);
  if (!report.empty()) return kExitFailed;
  Print(run, "Verified " + RangeText(image->range, named) + " against " + AbsolutePath(run.file));
  return kExitCompleted;
}

int RunBlankCheck(Run& run) {
  const AddressRange range = run.options.range.value_or(kWholePart);
  if (run.station) run.station->SetRange(range);
  const Outcome outcome = RunPass(run, ReadPlan(range), Pass::BlankCheck);
  if (outcome != Outcome::Completed) return StatusOf(run, outcome);
  // BlankCheckReport sets blank; its report is both the record's reason and the printed line,
  // whether the part is blank or not.
  bool blank = false;
  const std::string report = BlankCheckReport(run.session.dlg->ImageBuffer(), range, blank);
  Settle(run, blank ? kExitCompleted : kExitFailed, report);
  Print(run, report);
  return blank ? kExitCompleted : kExitFailed;
}

int RunErase(Run& run) {
  AddressRange range = run.options.range.value_or(kWholePart);
  // Erase writes a buffer filled with --fill, 0xFF by default, through a program pass.
  const std::uint8_t fill = run.options.fill.value_or(0xFF);
  std::array<BYTE, IMAGE_BUFFER_SIZE> image;
  image.fill(fill);
  if (const int refused = RefuseBeforeWriting(run, image.data(), range, nullptr); refused != 0) {
    return refused;
  }
  // A backup directory alone causes the part to be read first; a failed read or backup ends the
  // erase before anything is written.
  if (run.options.guards.backupDir) {
    const Outcome read = RunPass(run, ReadPlan(range, true), Pass::Read);
    if (read != Outcome::Completed) return StatusOf(run, read);
    if (const int failed = WriteBackup(run, run.session.dlg->ImageBuffer(), range); failed != 0) {
      return failed;
    }
  }
  // With a number whose field lies outside the range, the range grows to hold it and only the
  // two are written.
  std::array<BYTE, IMAGE_BUFFER_SIZE> named{};
  // named marks the asked range and becomes the plan's named only when serials widened the range.
  // The gap between the range and a field then stays unwritten: 0x000-0x0FF with a field at
  // 0x200-0x203 writes just those two spans.
  std::fill(named.begin() + range.first, named.begin() + range.last + 1, BYTE{1});
  const AddressRange asked = range;
  if (const int refused = PlaceSerials(run, image.data(), named.data(), range); refused != 0) {
    return refused;
  }
  if (run.station) run.station->SetRange(range);
  PassPlan plan;
  plan.kind = PassPlan::Kind::Program;
  plan.range = range;
  plan.image = image.data();
  if (range.first != asked.first || range.last != asked.last) plan.named = named.data();
  const Outcome outcome = RunPass(run, plan, Pass::Erase);
  char fillText[8];
  std::snprintf(fillText, sizeof fillText, "0x%02X", fill);
  // Only ProgramSucceeded and ProgramFailed print a line; RangeText gets plan.named, which is null
  // when the range did not grow.
  if (outcome == Outcome::ProgramSucceeded) {
    Print(run, "Erased " + RangeText(range, plan.named) + " to " + fillText);
  } else if (outcome == Outcome::ProgramFailed) {
    // The differing bytes follow.
    Print(run, EraseFailedLine(range, fill, plan.named));
  }
  return StatusOf(run, outcome);
}

}  // namespace

// stopRequested comes from the stop signal, unusableReplies from the dialog's count of replies it
// could not use.
OutcomeFacts FactsOf(const Run& run, int status, const std::string& reason) {
  const CDorvaneDlg& dlg = *run.session.dlg;
  OutcomeFacts facts;
  facts.status = status;
  facts.reason = reason;
  facts.stopRequested = StopSignal() != 0;
  facts.unusableReplies = dlg.UnusableReplies() > 0;
  // The record's, which CountMismatches sets before the part settles; else the report's.
  if (run.station != nullptr && run.station->Record().firstMismatch) {
    facts.firstMismatch = run.station->Record().firstMismatch;
  } else if (const auto& first = run.output.Report().firstMismatch) {
    facts.firstMismatch = first->address;
  }
  const bool writes = run.options.operation == job::Operation::Program ||
                      run.options.operation == job::Operation::Write ||
                      run.options.operation == job::Operation::Erase;
  // Worked out only for a failed writing operation whose last pass ended ProgramFailed, against
  // partBefore when the part was read first.
  if (status == kExitFailed && writes && dlg.LastOutcome() == Outcome::ProgramFailed) {
    facts.nothingWrittenChanged = NothingWrittenChanged(
        dlg.WrittenImage(), dlg.ImageBuffer(),
        run.partBefore.empty() ? nullptr : run.partBefore.data(), dlg.LastRange(),
        dlg.NamedBytes());
  }
  return facts;
}

std::optional<std::uint32_t> PartCrc(job::Operation operation, const CDorvaneDlg& dlg) {
  const Outcome outcome = dlg.LastOutcome();
  const bool reader = operation == job::Operation::Read || operation == job::Operation::Verify ||
                      operation == job::Operation::BlankCheck;
  if (!WasVerified(outcome) && !(reader && outcome == Outcome::Completed)) return std::nullopt;
  // A sparse image's: of the bytes it names, as the text's CRC line tells it.
  return station::Crc32(dlg.ImageBuffer(), dlg.LastRange(), dlg.NamedBytes());
}

// Counts mismatches for a verified pass, then picks the reason: erase's own failure line, else
// FailureLine, else the outcome's message.
void SettleAsShown(Run& run) {
  if (run.station == nullptr || run.station->Finished()) return;
  const CDorvaneDlg& dlg = *run.session.dlg;
  const Outcome outcome = dlg.LastOutcome();
  if (WasVerified(outcome)) {
    CountMismatches(run, dlg.WrittenImage(), dlg.ImageBuffer(), dlg.LastRange(), dlg.NamedBytes());
  }
  std::string reason = FailureLine(run);
  if (outcome == Outcome::ProgramFailed && run.options.operation == job::Operation::Erase) {
    reason = EraseFailedLine(dlg.LastRange(), run.options.fill.value_or(0xFF), dlg.NamedBytes());
  } else if (reason.empty()) {
    reason = OutcomeMessage(outcome);
  }
  Settle(run, StatusOf(run, outcome), reason);
}

void SettleAtEnd(Run& run, int status) {
  if (run.station == nullptr || run.station->Finished()) return;
  // A stop's reason is StopLine and any other status takes FailureLine; an empty one falls back to
  // the last outcome's message.
  std::string reason = status == kExitStopped ? StopLine(run.options) : FailureLine(run);
  if (reason.empty()) reason = OutcomeMessage(run.session.dlg->LastOutcome());
  Settle(run, status, reason);
}

bool IsDialogOperation(const job::Options& options, ImageFormat format) {
  const bool button = options.operation == job::Operation::Read ||
                      options.operation == job::Operation::Write ||
                      options.operation == job::Operation::Program;
  // No --range, or exactly the dialog's read range, counts as the dialog's range.
  const bool dialogRange = !options.range || (options.range->first == kDialogRead.first &&
                                              options.range->last == kDialogRead.last);
  return button && format == ImageFormat::Text && dialogRange && !options.changedOnly &&
         !options.guards.Any() && !options.station.InUse();
}

// List, Records and Serials are not run here and give kExitUsage, as any other value would.
int RunOwnOperation(Run& run) {
  switch (run.options.operation) {
    case job::Operation::Read:
      return RunRead(run);
    case job::Operation::Write:
    case job::Operation::Program:
      return RunWriteOrProgram(run);
    case job::Operation::Verify:
      return RunVerify(run);
    case job::Operation::BlankCheck:
      return RunBlankCheck(run);
    case job::Operation::Erase:
      return RunErase(run);
    case job::Operation::List:
    case job::Operation::Records:
    case job::Operation::Serials:
      break;
  }
  return kExitUsage;
}

std::string Summary(job::Operation operation, AddressRange range, const std::string& file,
                    const std::uint8_t* named) {
  // A read gives "Read RANGE into" and every other operation "Wrote RANGE from", followed by the
  // file's absolute path.
  const bool read = operation == job::Operation::Read;
  return std::string(read ? "Read " : "Wrote ") + RangeText(range, named) +
         (read ? " into " : " from ") + AbsolutePath(file);
}

}  // namespace engine
