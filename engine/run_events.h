// What a run tells as it goes. The engine prints nothing: each front end (the command line's
// text and JSON, the station window) renders these events in its own way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/address_range.h"
#include "job/options.h"

namespace engine {

// The pass a run is in, by the dialog's button that names it.
enum class Pass { Read, Write, Program, Verify, Erase, BlankCheck };
// "Read EEPROM", "Blank check": what the progress display calls the pass.
const char* PassCaption(Pass pass);

// What a part's pass is doing, for the progress a station shows.
enum class Phase { Starting, Reading, Writing, ReadingBack, Erasing, BlankCheck };
// A program pass writes up to 50 % and reads back from there.
Phase PhaseOf(Pass pass, int percent);
// "writing", "reading back": the phase's word in the station's lines, JSON and tiles.
const char* PhaseWord(Phase phase);

// What a line of text is to the run. Each carries the system's own words; its kind is what a
// front end looks at, never the words.
enum class LineKind {
  Result,          // a message the dialog shows, a summary, a count: what the run came to
  Serial,          // the part's value as it goes into the image, before the pass
  MismatchDetail,  // one differing address ("0x0102: file 0x11, device 0xFF"), "... and N more"
  Crc,             // "CRC-32 0x... over ... of the part"
  Note,            // what the run uses, waits for or notices
  Failure,         // why the run ended as it did: a failure, a refusal, a stop
  UsageFailure,    // ... where the run was asked for wrongly: a front end tells where help is
};

// Notes and failures are told beside the result (on standard error), the rest as the result.
inline bool IsNoteLine(LineKind kind) {
  return kind == LineKind::Note || kind == LineKind::Failure || kind == LineKind::UsageFailure;
}

// What is known of a run before anything is read: the programmer, its port and the image file
// (for operations that have one).
struct RunStart {
  job::Operation operation = job::Operation::Read;
  std::optional<std::string> programmer;
  std::optional<std::string> port;
  std::optional<std::string> imageFile;
};

class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // Whether these events show each pass's range and the image's CRC, which the command line's
  // own operations tell and the dialog's buttons do not: then those operations run.
  virtual bool WantsPasses() const { return false; }
  virtual void Line(LineKind kind, const std::string& text) { (void)kind, (void)text; }
  // The running pass's progress, 0 to 100.
  virtual void Progress(Pass pass, int percent) { (void)pass, (void)percent; }
  // The running pass has ended (or been stopped); its progress is done.
  virtual void PassEnded() {}
  // The run has found its programmer and file: nothing has been read yet.
  virtual void Prepared(const RunStart& start) { (void)start; }
  // The image file as loaded: the CRC-32 of the bytes it names, over its range.
  virtual void ImageLoaded(std::uint32_t crc, AddressRange range) { (void)crc, (void)range; }
  // A pass over `range` is about to start.
  virtual void PassStarting(AddressRange range) { (void)range; }
  // One address where the part differs from what was to be there.
  virtual void Mismatch(int address, std::uint8_t expected, std::uint8_t actual) {
    (void)address, (void)expected, (void)actual;
  }
};

}  // namespace engine
