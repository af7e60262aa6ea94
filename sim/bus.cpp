/*
 * Simulates a HID bus for tests, holding entries of four kinds that are added and removed under a
 * mutex, each named "sim:N" from a counter that only grows. List, Query and Open answer the way
 * the platform layer expects real interfaces to answer, and they skip programmers that have been
 * unplugged. Open returns either a connection tied to a programmer's shared state or a mute one.
 * Every add or remove bumps a shared change count after the entry lock is released, and each
 * BusWatch wakes when that count differs from the last value it saw.
 */
#include "sim/bus.h"

#include <algorithm>
#include <condition_variable>
#include <utility>

#include "sim/connections.h"
#include "sim/programmer_state.h"

namespace sim {

using platform::hid::Connection;
using platform::hid::InterfaceInfo;
using platform::hid::OpenResult;

namespace {

// Reported as the usage page for programmers and for Other entries.
constexpr std::uint16_t kVendorUsagePage = 0xFF00;
constexpr std::uint16_t kOtherReportLength = kReportLength;

// Unopenable entries are listed but fail Query and are denied on Open; Unqueryable ones answer
// with unreadable attributes and open as mute connections.
enum class Kind { Programmer, Unopenable, Unqueryable, Other };

}  // namespace

struct SimulatedBus::Entry {
  explicit Entry(Kind entryKind, std::shared_ptr<Programmer::State> state = nullptr,
                 std::uint16_t vendor = 0, std::uint16_t product = 0)
      : kind(entryKind), programmer(std::move(state)), vendorId(vendor), productId(product) {}

  Kind kind;
  std::string path;
  std::string port;
  // Shared with the Programmer and with every ProgrammerConnection opened on it, so an open
  // channel keeps it after the entry is removed.
  std::shared_ptr<Programmer::State> programmer;  // for Kind::Programmer
  std::uint16_t vendorId;                         // for Kind::Other
  std::uint16_t productId;
};

// How many times interfaces came or went; the watches wait for it to move.
struct SimulatedBus::Changes {
  std::mutex mutex;
  std::condition_variable wake;
  // Only grows; watches test it for inequality, never for order.
  std::uint64_t count = 0;
};

namespace {

class BusWatch : public platform::hid::PlugWatch {
 public:
  explicit BusWatch(std::shared_ptr<SimulatedBus::Changes> changes) : changes_(std::move(changes)) {
    std::lock_guard lock(changes_->mutex);
    // Starting from the current count means a watch reports only changes made after it was
    // created.
    seen_ = changes_->count;
  }
  bool Wait(std::chrono::steady_clock::time_point until) override {
    std::unique_lock lock(changes_->mutex);
    // Several changes between two waits are reported as one, because seen_ jumps to the latest
    // count.
    if (!changes_->wake.wait_until(lock, until, [&] { return changes_->count != seen_; })) {
      return false;
    }
    seen_ = changes_->count;
    return true;
  }

 private:
  std::shared_ptr<SimulatedBus::Changes> changes_;
  std::uint64_t seen_ = 0;
};

}  // namespace

SimulatedBus::SimulatedBus() : changes_(std::make_shared<Changes>()) {}
SimulatedBus::~SimulatedBus() = default;

// Changes has its own mutex, separate from mutex_, so a watch blocked here never holds the entry
// lock.
void SimulatedBus::Changed() {
  std::lock_guard lock(changes_->mutex);
  ++changes_->count;
  changes_->wake.notify_all();
}

std::string SimulatedBus::AddEntry(Entry entry) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    // Numbers are never reused, so a path kept after removal finds nothing rather than a newer
    // entry.
    entry.path = "sim:" + std::to_string(nextNumber_++);
    entries_.push_back(std::move(entry));
    // The path is copied under the lock, because entries_ may change once the lock is released.
    path = entries_.back().path;
  }
  Changed();
  return path;
}

void SimulatedBus::Remove(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.path == path; });
    // An unknown path changes nothing and wakes no watch.
    if (entry == entries_.end()) return;
    // Open channels keep the state, and find the link gone.
    if (entry->programmer) entry->programmer->Unplug();
    entries_.erase(entry);
  }
  Changed();
}

std::unique_ptr<platform::hid::PlugWatch> SimulatedBus::Watch(std::string& /*error*/) {
  return std::make_unique<BusWatch>(changes_);
}

std::string SimulatedBus::Add(Programmer& programmer, std::string port) {
  // The entry shares the programmer's state_, so later changes to its settings show in Query and
  // Open.
  Entry entry(Kind::Programmer, programmer.state_);
  entry.port = std::move(port);
  return AddEntry(std::move(entry));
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
  // Callers hold mutex_; the returned pointer into entries_ is valid only while they keep holding
  // it.
  for (const Entry& entry : entries_) {
    if (entry.path != path) continue;
    if (entry.kind == Kind::Programmer && entry.programmer->IsUnplugged()) return nullptr;
    return &entry;
  }
  return nullptr;
}

std::vector<std::string> SimulatedBus::List() {
  std::lock_guard lock(mutex_);
  // Every call is counted, including one that returns no paths.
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
  // Resetting the struct keeps fields from the caller's earlier use out of this answer.
  info = InterfaceInfo{};
  info.path = path;
  info.port = entry->port;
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
      // Other entries use kReportLength in both directions.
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
      // Failure is chosen per direction, so a programmer can refuse a read open and still open for
      // write.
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
  // Unqueryable and Other entries reach here and get a MuteConnection.
  result = OpenResult::Opened;
  return std::make_unique<MuteConnection>(forWrite);
}

}  // namespace sim
