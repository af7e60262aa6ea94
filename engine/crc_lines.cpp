#include "engine/crc_lines.h"

#include "dialog/dorvane_dlg.h"
#include "station/crc32.h"

namespace engine {
namespace {

void Tell(const Run& run, std::uint32_t crc, AddressRange range, const char* whose) {
  run.output.Tell(LineKind::Crc, station::Crc32Line(crc, range) + " of " + whose);
}

}  // namespace

void TellCrcLines(const Run& run) {
  const CDorvaneDlg& dlg = *run.session.dlg;
  const Outcome outcome = dlg.LastOutcome();
  const AddressRange range = dlg.LastRange();
  const BYTE* named = dlg.NamedBytes();
  switch (run.options.operation) {
    case job::Operation::Read:
      if (outcome != Outcome::Completed) return;
      named = nullptr;  // a read is of its whole range
      break;
    case job::Operation::Verify:
      if (outcome != Outcome::Completed || !run.imageCrc) return;
      Tell(run, *run.imageCrc, run.imageRange.value_or(range), "the image file");
      break;
    case job::Operation::Program:
      if (!WasVerified(outcome)) return;
      // The button's Program wrote the file as it is; the command line's own may have put kept
      // bytes in, so it tells the file's own.
      Tell(run, run.imageCrc.value_or(station::Crc32(dlg.WrittenImage(), range, named)),
            run.imageRange.value_or(range), "the image file");
      break;
    default:
      return;
  }
  Tell(run, station::Crc32(dlg.ImageBuffer(), range, named), range, "the part");
}

}  // namespace engine
