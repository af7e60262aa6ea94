// A part's outcome from what its run learned: the code and the operator's words, and whether a
// write's read-back shows a part that took nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "engine/exit_status.h"
#include "engine/outcome.h"

namespace engine {
namespace {

// Each case pairs one set of run facts with the code and words expected for it. The facts are
// given in order: the exit status, three flags, an optional address and a message. Taken case by
// case, they fix the precedence. With kExitStopped, the first flag gives "stopped" even when the
// second is set too, and the second alone turns "no_answer" into "bad_reply". With kExitFailed,
// the third flag gives "write_protected" even though address 0 is known. Usage, file and refusal
// statuses all give "station_fault", with the message after "Station fault: ".
TEST(PartOutcome, EachStatusAndFactGivesItsCodeAndWords) {
  const struct {
    const char* what;
    OutcomeFacts facts;
    const char* code;
    const char* text;
  } cases[] = {
      {"a pass", {kExitCompleted, false, false, false, std::nullopt, ""}, "pass", "Pass"},
      {"a difference", {kExitFailed, false, false, false, 0x0102, "Program EEPROM Failed!"},
       "mismatch", "Data differs at 0x0102"},
      {"a difference at no known address", {kExitFailed, false, false, false, std::nullopt, "Not blank"},
       "mismatch", "Data differs"},
      {"a write that changed nothing", {kExitFailed, false, false, true, 0, "Program EEPROM Failed!"},
       "write_protected", "Write-protected part"},
      {"--timeout", {kExitStopped, false, false, false, std::nullopt, "stopped after --timeout 1 s"},
       "no_answer", "Part does not answer"},
      {"--timeout after replies that could not be used",
       {kExitStopped, false, true, false, std::nullopt, "stopped after --timeout 1 s"}, "bad_reply",
       "Bad reply from the programmer"},
      {"a signal", {kExitStopped, true, true, false, std::nullopt, "stopped by SIGINT"}, "stopped",
       "Stopped"},
      {"the programmer gone", {kExitProgrammer, false, false, false, std::nullopt, "unplugged"},
       "unplugged", "Part unplugged"},
      {"bad usage", {kExitUsage, false, false, false, std::nullopt, "--offset applies to binary"},
       "station_fault", "Station fault: --offset applies to binary"},
      {"a file", {kExitFile, false, false, false, std::nullopt, "cannot read the image file"},
       "station_fault", "Station fault: cannot read the image file"},
      {"a refusal", {kExitRefused, false, false, false, std::nullopt, "the pool 'p' is exhausted"},
       "station_fault", "Station fault: the pool 'p' is exhausted"},
  };
  // The trace names the failing case, since every case runs inside this one test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // VerdictOf yields an outcome and its words; OutcomeCode turns that outcome into the short
    // code compared here.
    const PartVerdict verdict = VerdictOf(c.facts);
    EXPECT_STREQ(OutcomeCode(verdict.outcome), c.code);
    EXPECT_EQ(verdict.text, c.text);
  }
}

// NothingWrittenChanged compares the image as written with the part as read back, over the range
// 0x10–0x13. It can also take the contents from before the write and a mask of the addresses the
// image names.
TEST(PartOutcome, AWriteThatChangedNothingIsToldFromItsReadBack) {
  constexpr AddressRange kRange{0x10, 0x13};
  using Bytes = std::array<std::uint8_t, 0x20>;
  Bytes written{};
  // Every written byte is 0x5A and every blank byte 0xFF, so any 0x5A inside the range shows the
  // write took.
  written.fill(0x5A);
  Bytes blank{};
  blank.fill(0xFF);
  Bytes half = blank;  // the write took its first two bytes
  half[0x10] = half[0x11] = 0x5A;
  Bytes mixed = blank;  // a part of other contents, which took nothing
  mixed[0x12] = 0x00;
  // A nonzero entry marks an address the image names; the others are left out of the comparison.
  Bytes named{};  // a sparse image naming 0x10 and 0x13 only
  named[0x10] = named[0x13] = 1;
  Bytes sparseRead = blank;  // what the part holds between them differs from the fill
  sparseRead[0x11] = 0x00;
  // A null before means nothing is known of the part before the write. A null mask means every
  // address in the range counts.
  const struct {
    const char* what;
    const Bytes& readBack;
    const Bytes* before;
    const Bytes* named;
    bool changedNothing;
  } cases[] = {
      {"a blank part that took nothing", blank, nullptr, nullptr, true},
      {"a part that took part of the write", half, nullptr, nullptr, false},
      {"a write read back as written", written, nullptr, nullptr, false},
      {"mixed contents, nothing known before: told as a mismatch", mixed, nullptr, nullptr, false},
      {"mixed contents as they were before", mixed, &mixed, nullptr, true},
      {"what was there before, changed in part", half, &blank, nullptr, false},
      {"only the named bytes count", sparseRead, nullptr, &named, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Absent arrays go in as null pointers, which is how the function learns they are missing.
    EXPECT_EQ(NothingWrittenChanged(written.data(), c.readBack.data(),
                                    c.before ? c.before->data() : nullptr, kRange,
                                    c.named ? c.named->data() : nullptr),
              c.changedNothing);
  }
}

}  // namespace
}  // namespace engine
