// Report descriptors as the kernel hands them over: the lengths worked out from one are 0 (no
// report of that kind) or at least 2 (the ID byte and one byte of data), and whether reports are
// numbered is decided by the items before the end, so more bytes never take a Report ID away.
#include <cstddef>
#include <cstdint>

#include "fuzz/check.h"
#include "platform/hid/report_descriptor.h"

namespace {

bool LengthFits(std::uint16_t length) { return length == 0 || length >= 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::hid::ComputeReportLengths;
  using platform::hid::DescriptorNumbersReports;

  if (const auto lengths = ComputeReportLengths(data, size)) {
    FUZZ_REQUIRE(LengthFits(lengths->input), "input report length %u", lengths->input);
    FUZZ_REQUIRE(LengthFits(lengths->output), "output report length %u", lengths->output);
    FUZZ_REQUIRE(LengthFits(lengths->feature), "feature report length %u", lengths->feature);
  }

  const bool numbered = DescriptorNumbersReports(data, size);
  for (std::size_t prefix : {size / 2, size > 0 ? size - 1 : 0}) {
    if (DescriptorNumbersReports(data, prefix)) {
      FUZZ_REQUIRE(numbered, "the first %zu of %zu bytes number reports, all of them do not",
                   prefix, size);
    }
  }
  return 0;
}
