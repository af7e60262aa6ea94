/*
 * Checks and prepares a write, program or erase around its pass. RefusalBeforeWriting finds why
 * the image may not be written: a CRC-32 that differs from --expect-crc, or new data (the serial
 * fields included) inside a --protect range. RefuseBeforeWriting reports that reason.
 * PartBytesToRead chooses what the single read of the part before the write must cover.
 * WriteBackup saves that read as Intel HEX under a name no other file holds, and KeepPartBytes
 * copies the read bytes back over the image in the kept ranges. The refusal comes before the read,
 * and the backup and kept bytes come after it.
 */
#include "engine/part_guards.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/format.h"
#include "engine/exit_status.h"
#include "engine/failure_report.h"
#include "engine/reports.h"
#include "files/image_file.h"
#include "files/image_replacement.h"
#include "files/intel_hex.h"
#include "files/station_file.h"
#include "station/backup_name.h"
#include "station/crc32.h"
#include "station/part_guards.h"
#include "transfer/request_masks.h"

namespace engine {
namespace {

// Names taken by other backups of the same second and contents are skipped, up to this many:
// far more parts than one programmer passes in a second.
constexpr int kBackupAttempts = 10000;

// Zero-padded to at least three hex digits, so 0x2A gives "0x02A"; the widest 16-bit value,
// "0xFFFF", still fits the buffer with its terminator.
std::string Hex(std::uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(address));
  return text;
}

// Both ends are inclusive: first 0x000 and last 0x0FF give "0x000-0x0FF".
std::string RangeName(AddressRange range) { return Hex(range.first) + "-" + Hex(range.last); }

// Always eight hex digits, so a CRC of 0x1234 is told as "0x00001234".
std::string CrcText(std::uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(crc));
  return text;
}


// When absolute() fails, the path is told as given; otherwise "." and ".." are folded out by
// lexically_normal.
std::string AbsoluteName(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

std::string RefusalBeforeWriting(const job::PartJob& job, const std::uint8_t* image,
                                 AddressRange range, const std::uint8_t* named) {
  const job::GuardOptions& guards = job.guards;
  // The CRC is checked first, so an image with the wrong CRC is refused before its protected
  // writes are looked at.
  if (guards.expectCrc) {
    // Computed over the same range and the same named bytes that the write uses.
    const std::uint32_t crc = station::Crc32(image, range, named);
    if (crc != *guards.expectCrc) {
      return "the image's CRC-32 over " + RangeName(range) + " is " + CrcText(crc) +
             ", not the expected " + CrcText(*guards.expectCrc);
    }
  }
  // Kept bytes are left out of the mask, so a kept byte inside a protected range does not cause a
  // refusal.
  const std::vector<std::uint8_t> writes = station::NewDataMask(range, named, guards.keep);
  if (const auto hit = station::FirstProtectedWrite(writes, guards.protect)) {
    // The same check serves an erase, and only the word naming the writer differs.
    const char* writer = job.operation == job::Operation::Erase ? "the erase" : "the image";
    return std::string(writer) + " writes " + Hex(hit->address) + ", inside the protected range " +
           RangeName(hit->range);
  }
  // The part's own value is new data too, wherever its field lies.
  for (const job::SerialSource& source : job.station.fields) {
    const auto& field = source.field;
    if (!field) continue;
    // Each field gets its own mask, so the message names the serial field's address and not the
    // image's. The field's address plus its length must lie within IMAGE_BUFFER_SIZE.
    std::vector<std::uint8_t> fieldWrites(IMAGE_BUFFER_SIZE, 0);
    std::fill_n(fieldWrites.begin() + field->address, field->length, std::uint8_t{1});
    if (const auto hit = station::FirstProtectedWrite(fieldWrites, guards.protect)) {
      return "the serial number writes " + Hex(hit->address) + ", inside the protected range " +
             RangeName(hit->range);
    }
  }
  // An empty reason means the write may go ahead.
  return {};
}

int RefuseBeforeWriting(const Run& run, const std::uint8_t* image, AddressRange range,
                        const std::uint8_t* named) {
  const std::string reason = RefusalBeforeWriting(run.options, image, range, named);
  // 0 lets the caller continue; any other value is ReportRefusal's status, which the caller
  // returns.
  return reason.empty() ? 0 : ReportRefusal(run, reason);
}

std::optional<std::vector<std::uint8_t>> PartBytesToRead(const job::Options& options,
                                                         AddressRange range,
                                                         const std::uint8_t* named) {
  // --backup wins over --changed-only and --keep: an empty mask means that the whole range is
  // read, which also covers what those two need.
  if (options.guards.backupDir) return std::vector<std::uint8_t>{};
  if (options.changedOnly) {
    // The image's own named flags are the mask, so `named` must be non-null and IMAGE_BUFFER_SIZE
    // bytes long here.
    return std::vector<std::uint8_t>(named, named + IMAGE_BUFFER_SIZE);
  }
  // Without --backup, --changed-only or --keep, no read is needed.
  if (options.guards.keep.empty()) return std::nullopt;
  std::vector<std::uint8_t> kept = station::KeptMask(range, named, options.guards.keep);
  if (std::none_of(kept.begin(), kept.end(), [](std::uint8_t flag) { return flag != 0; })) {
    return std::nullopt;  // the image writes nothing there: nothing to read back
  }
  // The write needs the part's bytes around a sparse image's: the same read fetches them.
  MarkPartlyNamedRequests(named, range.first, range.last, kept.data());
  return kept;
}

int WriteBackup(const Run& run, const std::uint8_t* held, AddressRange range) {
  // Without --backup there is nothing to save, and the run goes on.
  if (!run.options.guards.backupDir) return 0;
  // A folder anyone may change names in could swap a backup for another file.
  const std::string& folder = *run.options.guards.backupDir;
  // The folder is checked before any file is made in it.
  if (const std::string why = UntrustedStationFolder(folder); !why.empty()) {
    return ReportRefusal(run, "cannot write the backup in '" + folder + "': " + why +
                                  "; nothing was written");
  }
  // The name is built from the programmer's path, the second and the CRC of what was read. Parts
  // with the same contents in the same second are told apart only by the attempt number.
  const std::uint32_t crc = station::Crc32(held, range);
  const std::time_t now = std::time(nullptr);
  const std::string programmer = ProgrammerPath(run.session, run.options).value_or("");
  std::string path;
  ImageFileReplacement file;
  int error = 0;
  for (int attempt = 1; attempt <= kBackupAttempts; ++attempt) {
    path = (std::filesystem::path(*run.options.guards.backupDir) /
            station::BackupFileName(programmer, now, crc, attempt))
               .string();
    // OpenNew with true makes a file that must not exist yet. EEXIST moves on to the next attempt;
    // any other error stops the loop.
    if (!file.OpenNew(path, true)) {
      error = file.Error();
      if (error == EEXIST) continue;
      break;
    }
    WriteIntelHex(file.Stream(), held, range.first, range.last);
    // A name that becomes taken by the time of the commit (EEXIST) is also passed over for the
    // next attempt.
    if (file.Commit()) {
      run.output.Result(base::Format("Saved the part's %s in %s", RangeText(range).c_str(),
                   AbsoluteName(path).c_str()));
      return 0;
    }
    error = file.Error();
    if (error != EEXIST) break;
  }
  // Reached when every attempt's name was taken or another error ended the loop; it reports the
  // last name tried and its errno.
  return ReportUnwritableBefore(run, "backup", path, error);
}

std::vector<std::string> KeepPartBytes(const job::Options& options, AddressRange range,
                                       const std::uint8_t* named, const std::uint8_t* held,
                                       std::uint8_t* image) {
  std::vector<std::string> lines;
  // Without --keep, the image is left as it is and no lines are told.
  if (options.guards.keep.empty()) return lines;
  // Copies the part's bytes into the image wherever the kept mask is set.
  station::PutBack(image, held, station::KeptMask(range, named, options.guards.keep));
  for (const AddressRange kept : options.guards.keep) {
    const std::optional<AddressRange> inside = station::Overlap(kept, range);
    if (!inside) {
      lines.push_back("Nothing to keep at " + RangeName(kept) + ": the image's range " +
                      RangeName(range) + " does not reach it");
      continue;
    }
    // The count is the size of the overlap: keep 0x100-0x1FF against the image's range 0x000-0x17F
    // overlaps at 0x100-0x17F, and 0x17F - 0x100 + 1 gives 128 bytes.
    const int count = inside->last - inside->first + 1;
    lines.push_back("Kept " + std::to_string(count) + (count == 1 ? " byte" : " bytes") +
                    " of the part at " + RangeName(*inside));
  }
  return lines;
}

}  // namespace engine
