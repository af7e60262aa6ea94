// A set of simulated HID interfaces that replaces the system's devices while registered.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/provider.h"
#include "sim/programmer.h"

namespace sim {

class SimulatedBus : public platform::hid::Provider {
 public:
  SimulatedBus();
  ~SimulatedBus() override;

  // Adds an interface served by `programmer` (which must outlive the bus) at the port `port`
  // (none when empty); returns its path.
  std::string Add(Programmer& programmer, std::string port = {});
  struct Changes;  // what the watches wait on

  // Unplugs the programmer at `path` and takes it off the bus.
  void Remove(const std::string& path);
  // Wakes on every Add and Remove.
  std::unique_ptr<platform::hid::PlugWatch> Watch(std::string& error) override;

  // An interface that refuses even an open with no access rights (as a device another driver
  // holds exclusively); the search for the programmer ends there.
  std::string AddUnopenable();
  // An interface that opens but whose attributes cannot be queried.
  std::string AddUnqueryable();
  // An interface with other IDs that never answers.
  std::string AddOther(std::uint16_t vendorId, std::uint16_t productId);

  // How many times List() was called: shows whether a search enumerated at all.
  int ListCalls() const;

  std::vector<std::string> List() override;
  bool Query(const std::string& path, platform::hid::InterfaceInfo& info) override;
  std::unique_ptr<platform::hid::Connection> Open(const std::string& path, bool forWrite,
                                                  platform::hid::OpenResult& result) override;

 private:
  struct Entry;
  std::string AddEntry(Entry entry);
  const Entry* Find(const std::string& path) const;

  void Changed();

  mutable std::mutex mutex_;  // the bus is used from the test, worker and reader threads
  std::vector<Entry> entries_;
  int listCalls_ = 0;
  unsigned nextNumber_ = 0;  // paths are never given twice
  std::shared_ptr<Changes> changes_;
};

}  // namespace sim
