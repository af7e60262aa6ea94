/*
 * Decodes one item per Next call from the prefix byte at offset_, then moves past the prefix and
 * its data. A long item takes its data size and tag from the next two bytes, and its data is
 * skipped unread. A short item takes its data size from the prefix's low two bits (3 means 4
 * bytes), its type from bits 2–3 and its tag from the high four bits.
 */
#include "platform/hid/report_descriptor_items.h"

namespace platform::hid {
namespace {

constexpr std::uint8_t kLongItemPrefix = 0xFE;

}  // namespace

ItemStatus DescriptorItemReader::Next(DescriptorItem& item) {
  if (offset_ >= size_) {
    return ItemStatus::End;
  }
  const std::size_t remaining = size_ - offset_;
  const std::uint8_t prefix = data_[offset_];

  if (prefix == kLongItemPrefix) {
    // Prefix, data size, tag, then the data.
    if (remaining < 3 || remaining - 3 < data_[offset_ + 1]) {
      return ItemStatus::Truncated;
    }
    item = DescriptorItem{ItemType::Long, data_[offset_ + 2], data_[offset_ + 1], 0};
    offset_ += 3 + static_cast<std::size_t>(item.dataSize);
    return ItemStatus::Item;
  }

  static constexpr std::uint8_t kShortDataSizes[] = {0, 1, 2, 4};
  const std::uint8_t dataSize = kShortDataSizes[prefix & 0x03];
  // `remaining` is at least 1 here. Prefix 0x26 with nothing after it needs 2 data bytes, so it is
  // Truncated, and offset_ stays put, which makes every later call return Truncated again.
  if (remaining - 1 < dataSize) {
    return ItemStatus::Truncated;
  }
  std::uint32_t value = 0;
  for (std::uint8_t i = 0; i < dataSize; ++i) {
    value |= static_cast<std::uint32_t>(data_[offset_ + 1 + i]) << (8 * i);
  }
  item = DescriptorItem{static_cast<ItemType>((prefix >> 2) & 0x03),
                        static_cast<std::uint8_t>(prefix >> 4), dataSize, value};
  offset_ += 1 + static_cast<std::size_t>(dataSize);
  return ItemStatus::Item;
}

}  // namespace platform::hid
