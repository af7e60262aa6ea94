// Item-by-item decoding of a HID report descriptor, bounds-checked against its length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::hid {

enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3, Long = 4 };

struct DescriptorItem {
  ItemType type = ItemType::Main;
  std::uint8_t tag = 0;       // the 4-bit tag of a short item, the long item's own tag byte
  std::uint8_t dataSize = 0;  // 0, 1, 2 or 4 for a short item; up to 255 for a long one
  std::uint32_t value = 0;    // a short item's data, little-endian, unsigned; 0 for a long item
};

enum class ItemStatus { Item, End, Truncated };

class DescriptorItemReader {
 public:
  DescriptorItemReader(const std::uint8_t* descriptor, std::size_t size)
      : data_(descriptor), size_(size) {}

  // The next item; Truncated when the item's data runs past the end (the reader then stays there).
  ItemStatus Next(DescriptorItem& item);

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace platform::hid
