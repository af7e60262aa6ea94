#include "cli/crc_lines.h"

#include <cstdio>

#include "dialog/dorvane_dlg.h"
#include "station/crc32.h"

namespace cli {
namespace {

void Print(const Run& run, std::uint32_t crc, AddressRange range, const char* whose) {
  std::fprintf(run.out, "%s of %s\n", station::Crc32Line(crc, range).c_str(), whose);
}

}  // namespace

void PrintCrcLines(const Run& run) {
  const CDorvaneDlg& dlg = *run.session.dlg;
  const Outcome outcome = dlg.LastOutcome();
  const AddressRange range = dlg.LastRange();
  const BYTE* named = dlg.NamedBytes();
  switch (run.options.operation) {
    case Operation::Read:
      if (outcome != Outcome::Completed) return;
      named = nullptr;  // a read is of its whole range
      break;
    case Operation::Verify:
      if (outcome != Outcome::Completed || !run.imageCrc) return;
      Print(run, *run.imageCrc, run.imageRange.value_or(range), "the image file");
      break;
    case Operation::Program:
      if (!WasVerified(outcome)) return;
      // The button's Program wrote the file as it is; the command line's own may have put kept
      // bytes in, so it tells the file's own.
      Print(run, run.imageCrc.value_or(station::Crc32(dlg.WrittenImage(), range, named)),
            run.imageRange.value_or(range), "the image file");
      break;
    default:
      return;
  }
  Print(run, station::Crc32(dlg.ImageBuffer(), range, named), range, "the part");
  std::fflush(run.out);
}

}  // namespace cli
