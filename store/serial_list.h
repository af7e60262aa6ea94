// --serial-list: a file of values for a list pool, one a line, taken in the file's order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/store.h"

namespace station {

struct SerialList {
  ListIdentity identity;
  std::vector<std::vector<std::uint8_t>> values;
};

// The values of `text`, read from the file `path` (named in errors): each line hexadecimal
// bytes (02:00:5e:10:00:01, 02-00-5E-10-00-01 or 02005e100001) or "text" (its bytes); blank
// lines and lines starting with '#' are skipped. A value longer than `longest` bytes, a value
// the part would hold as an earlier one (both followed by zeros up to `longest`), any other
// line, or a file without values: nothing, with `error` naming the file and the line.
std::optional<SerialList> ParseSerialList(const std::string& text, const std::string& path,
                                          std::size_t longest, std::string& error);
// The same for the file at `path`.
std::optional<SerialList> ReadSerialList(const std::string& path, std::size_t longest,
                                         std::string& error);

// The CRC-32 of the values: each as its length (one byte) and its bytes, so neither the
// file's comments nor how its bytes are written change it.
std::uint32_t ListCrc(const std::vector<std::vector<std::uint8_t>>& values);

// A value as a store keeps it, upper-case hexadecimal pairs, and back.
std::string StoredListText(const std::vector<std::uint8_t>& value);
std::optional<std::vector<std::uint8_t>> ListValueOfStored(const std::string& pool,
                                                           std::uint64_t position,
                                                           const std::optional<std::string>& text,
                                                           std::string& error);

}  // namespace station
