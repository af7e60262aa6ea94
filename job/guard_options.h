// The options that guard a part and what it keeps: --keep, --protect, --backup, --expect-crc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/address_range.h"

namespace job {

enum class Operation;

struct GuardOptions {
  std::vector<AddressRange> keep;     // the part's own bytes there are written back unchanged
  std::vector<AddressRange> protect;  // an image that would change a byte there is refused
  std::optional<std::string> backupDir;  // the part's contents go here before a write
  std::optional<std::uint32_t> expectCrc;  // the image's CRC-32 must be this

  bool Any() const {
    return !keep.empty() || !protect.empty() || backupDir.has_value() || expectCrc.has_value();
  }
};

struct GuardOptionSpec {
  const char* name;
  bool takesValue;
  // Fills in the option; the error text, empty when the value was taken.
  std::string (*apply)(GuardOptions& options, const std::string& value);
};

// The option of that name, or nullptr.
const GuardOptionSpec* FindGuardOption(const std::string& name);

// The error for a guard option given to an operation it does not apply to, else empty.
std::string CheckGuardsApply(const GuardOptions& options, Operation operation);

}  // namespace job
