#include "platform/hid/report_descriptor.h"

#include <array>
#include <vector>

#include "platform/hid/report_descriptor_items.h"

namespace platform::hid {
namespace {

enum MainTag : std::uint8_t {
  kInput = 0x8,
  kOutput = 0x9,
  kCollection = 0xA,
  kFeature = 0xB,
  kEndCollection = 0xC,
};

enum GlobalTag : std::uint8_t {
  kUsagePage = 0x0,
  kReportSize = 0x7,
  kReportId = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB,
  kLastGlobalTag = kPop,  // tags above are reserved
};

enum LocalTag : std::uint8_t { kUsage = 0x0 };

enum ReportKind { kInputReport, kOutputReport, kFeatureReport, kReportKinds };

// A report's length is a 16-bit count of bytes that includes the ID byte.
constexpr std::uint64_t kMaxReportBits = (0xFFFFu - 1u) * 8u;

struct GlobalState {
  std::uint32_t usagePage = 0;
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint32_t reportId = 0;  // 0 until the descriptor numbers its reports
};

// The first usage declared for the coming main item. A 4-byte usage carries its own page;
// a shorter one takes the page in force when the main item comes.
struct FirstUsage {
  bool declared = false;
  bool ownPage = false;
  std::uint16_t page = 0;
  std::uint16_t id = 0;
};

class LengthCounter {
 public:
  bool Take(const DescriptorItem& item) {
    switch (item.type) {
      case ItemType::Main:
        return TakeMain(item);
      case ItemType::Global:
        return TakeGlobal(item);
      case ItemType::Local:
        TakeLocal(item);
        return true;
      case ItemType::Reserved:
      case ItemType::Long:
        return true;  // nothing that shapes a report
    }
    return true;
  }

  std::optional<ReportLengths> Finish() const {
    if (depth_ != 0 || !sawCollection_) {
      return std::nullopt;
    }
    ReportLengths lengths = topLevel_;
    lengths.input = LargestReport(kInputReport);
    lengths.output = LargestReport(kOutputReport);
    lengths.feature = LargestReport(kFeatureReport);
    return lengths;
  }

 private:
  bool TakeMain(const DescriptorItem& item) {
    bool ok = true;
    switch (item.tag) {
      case kInput:
        ok = AddField(kInputReport);
        break;
      case kOutput:
        ok = AddField(kOutputReport);
        break;
      case kFeature:
        ok = AddField(kFeatureReport);
        break;
      case kCollection:
        if (depth_ == 0 && !sawCollection_) {
          sawCollection_ = true;
          topLevel_.usagePage =
              usage_.ownPage ? usage_.page : static_cast<std::uint16_t>(globals_.usagePage);
          topLevel_.usage = usage_.id;
        }
        ++depth_;
        break;
      case kEndCollection:
        ok = depth_ > 0;
        if (ok) {
          --depth_;
        }
        break;
      default:
        break;  // reserved main items carry no data
    }
    usage_ = FirstUsage{};  // local items last until the next main item
    return ok;
  }

  bool TakeGlobal(const DescriptorItem& item) {
    switch (item.tag) {
      case kUsagePage:
        globals_.usagePage = item.value;
        return true;
      case kReportSize:
        globals_.reportSize = item.value;
        return true;
      case kReportCount:
        globals_.reportCount = item.value;
        return true;
      case kReportId:
        // ID 0 is reserved for devices that number no reports; an ID is one byte.
        if (item.value == 0 || item.value > 0xFF) {
          return false;
        }
        globals_.reportId = item.value;
        return true;
      case kPush:
        pushed_.push_back(globals_);
        return true;
      case kPop:
        if (pushed_.empty()) {
          return false;
        }
        globals_ = pushed_.back();
        pushed_.pop_back();
        return true;
      default:
        // Logical and physical extents, units: no effect on lengths. Tags above Pop are reserved.
        return item.tag <= kLastGlobalTag;
    }
  }

  void TakeLocal(const DescriptorItem& item) {
    if (item.tag != kUsage || usage_.declared) {
      return;
    }
    usage_.declared = true;
    if (item.dataSize == 4) {
      usage_.ownPage = true;
      usage_.page = static_cast<std::uint16_t>(item.value >> 16);
    }
    usage_.id = static_cast<std::uint16_t>(item.value);
  }

  // Fields of one report ID add up wherever they appear, also when other reports come between.
  bool AddField(ReportKind kind) {
    const std::uint64_t bits =
        static_cast<std::uint64_t>(globals_.reportSize) * globals_.reportCount;
    std::uint64_t& total = reportBits_[kind][globals_.reportId];
    if (bits > kMaxReportBits - total) {
      return false;
    }
    total += bits;
    return true;
  }

  std::uint16_t LargestReport(ReportKind kind) const {
    std::uint64_t largestBits = 0;
    for (std::uint64_t bits : reportBits_[kind]) {
      if (bits > largestBits) {
        largestBits = bits;
      }
    }
    if (largestBits == 0) {
      return 0;
    }
    // The ID byte is counted even when the device numbers no reports.
    return static_cast<std::uint16_t>((largestBits + 7) / 8 + 1);
  }

  GlobalState globals_;
  std::vector<GlobalState> pushed_;
  FirstUsage usage_;
  unsigned depth_ = 0;
  bool sawCollection_ = false;
  ReportLengths topLevel_;
  std::array<std::array<std::uint64_t, 256>, kReportKinds> reportBits_{};
};

}  // namespace

std::optional<ReportLengths> ComputeReportLengths(const std::uint8_t* descriptor,
                                                  std::size_t size) {
  DescriptorItemReader reader(descriptor, size);
  LengthCounter counter;
  DescriptorItem item;
  for (;;) {
    switch (reader.Next(item)) {
      case ItemStatus::End:
        return counter.Finish();
      case ItemStatus::Truncated:
        return std::nullopt;
      case ItemStatus::Item:
        if (!counter.Take(item)) {
          return std::nullopt;
        }
        break;
    }
  }
}

bool DescriptorNumbersReports(const std::uint8_t* descriptor, std::size_t size) {
  DescriptorItemReader reader(descriptor, size);
  DescriptorItem item;
  while (reader.Next(item) == ItemStatus::Item) {
    if (item.type == ItemType::Global && item.tag == kReportId) {
      return true;
    }
  }
  return false;
}

}  // namespace platform::hid
