#include "sim/bus.h"

#include <utility>

#include "sim/connections.h"
#include "sim/programmer_state.h"

namespace sim {

using platform::hid::Connection;
using platform::hid::InterfaceInfo;
using platform::hid::OpenResult;

namespace {

constexpr std::uint16_t kVendorUsagePage = 0xFF00;
constexpr std::uint16_t kOtherReportLength = kReportLength;

enum class Kind { Programmer, Unopenable, Unqueryable, Other };

}  // namespace

struct SimulatedBus::Entry {
  explicit Entry(Kind entryKind, std::shared_ptr<Programmer::State> state = nullptr,
                 std::uint16_t vendor = 0, std::uint16_t product = 0)
      : kind(entryKind), programmer(std::move(state)), vendorId(vendor), productId(product) {}

  Kind kind;
  std::string path;
  std::shared_ptr<Programmer::State> programmer;  // for Kind::Programmer
  std::uint16_t vendorId;                         // for Kind::Other
  std::uint16_t productId;
};

SimulatedBus::SimulatedBus() = default;
SimulatedBus::~SimulatedBus() = default;

std::string SimulatedBus::AddEntry(Entry entry) {
  std::lock_guard lock(mutex_);
  entry.path = "sim:" + std::to_string(entries_.size());
  entries_.push_back(std::move(entry));
  return entries_.back().path;
}

std::string SimulatedBus::Add(Programmer& programmer) {
  return AddEntry(Entry(Kind::Programmer, programmer.state_));
}

std::string SimulatedBus::AddUnopenable() { return AddEntry(Entry(Kind::Unopenable)); }

std::string SimulatedBus::AddUnqueryable() { return AddEntry(Entry(Kind::Unqueryable)); }

std::string SimulatedBus::AddOther(std::uint16_t vendorId, std::uint16_t productId) {
  return AddEntry(Entry(Kind::Other, nullptr, vendorId, productId));
}

int SimulatedBus::ListCalls() const {
  std::lock_guard lock(mutex_);
  return listCalls_;
}

// An unplugged programmer is no longer present: it leaves the enumeration and cannot be opened.
const SimulatedBus::Entry* SimulatedBus::Find(const std::string& path) const {
  for (const Entry& entry : entries_) {
    if (entry.path != path) continue;
    if (entry.kind == Kind::Programmer && entry.programmer->IsUnplugged()) return nullptr;
    return &entry;
  }
  return nullptr;
}

std::vector<std::string> SimulatedBus::List() {
  std::lock_guard lock(mutex_);
  ++listCalls_;
  std::vector<std::string> paths;
  for (const Entry& entry : entries_) {
    if (entry.kind == Kind::Programmer && entry.programmer->IsUnplugged()) continue;
    paths.push_back(entry.path);
  }
  return paths;
}

bool SimulatedBus::Query(const std::string& path, InterfaceInfo& info) {
  std::lock_guard lock(mutex_);
  const Entry* entry = Find(path);
  if (entry == nullptr || entry->kind == Kind::Unopenable) return false;
  info = InterfaceInfo{};
  info.path = path;
  switch (entry->kind) {
    case Kind::Programmer: {
      const ProgrammerSettings& settings = entry->programmer->settings;
      info.vendorId = settings.vendorId;
      info.productId = settings.productId;
      info.versionNumber = settings.versionNumber;
      info.capsKnown = true;
      info.usagePage = kVendorUsagePage;
      info.usage = 1;
      info.inputReportLength = settings.inputReportLength;
      info.outputReportLength = settings.outputReportLength;
      break;
    }
    case Kind::Unqueryable:
      info.attributesReadable = false;
      break;
    case Kind::Other:
      info.vendorId = entry->vendorId;
      info.productId = entry->productId;
      info.capsKnown = true;
      info.usagePage = kVendorUsagePage;
      info.usage = 1;
      info.inputReportLength = kOtherReportLength;
      info.outputReportLength = kOtherReportLength;
      break;
    case Kind::Unopenable:
      break;
  }
  return true;
}

std::unique_ptr<Connection> SimulatedBus::Open(const std::string& path, bool forWrite,
                                               OpenResult& result) {
  std::lock_guard lock(mutex_);
  const Entry* entry = Find(path);
  if (entry == nullptr) {
    result = OpenResult::NotFound;
    return nullptr;
  }
  switch (entry->kind) {
    case Kind::Unopenable:
      result = OpenResult::AccessDenied;
      return nullptr;
    case Kind::Programmer: {
      const ProgrammerSettings& settings = entry->programmer->settings;
      if (forWrite ? settings.failWriteOpen : settings.failReadOpen) {
        result = OpenResult::Failed;
        return nullptr;
      }
      result = OpenResult::Opened;
      return std::make_unique<ProgrammerConnection>(entry->programmer, forWrite);
    }
    case Kind::Unqueryable:
    case Kind::Other:
      break;
  }
  result = OpenResult::Opened;
  return std::make_unique<MuteConnection>(forWrite);
}

}  // namespace sim
