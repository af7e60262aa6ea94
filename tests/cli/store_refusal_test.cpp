// A build without the station's store (Windows, for now) refuses whatever would need it, naming
// the option and what is missing, and lets everything else through.
#include "job/port_refusal.h"
#include "job/station_option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using job::Operation;

struct RefusalCase {
  Operation operation;
  std::vector<std::string> given;
  const char* refused;  // the word the refusal names; null: let through
};

TEST(StoreRefusal, NamesWhatNeedsTheStoreAndLetsTheRestThrough) {
  const RefusalCase cases[] = {
      {Operation::Records, {}, "records"},
      {Operation::Serials, {"--pool"}, "serials"},
      {Operation::Write, {"--file", "--records"}, "--records"},
      {Operation::Program, {"--serial", "--serial-pool"}, "--serial"},
      {Operation::Write, {"--station-db"}, "--station-db"},
      {Operation::Erase, {"--operator"}, "--operator"},
      {Operation::Read, {"--file", "--json", "--keep", "--format"}, nullptr},
      {Operation::List, {"--simulate"}, nullptr},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.refused != nullptr ? c.refused : "let through");
    const std::string refusal = job::StoreRefusal(c.operation, c.given, false);
    if (c.refused == nullptr) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(refusal, std::string(c.refused) +
                             " needs the station database (SQLite or PostgreSQL), which this "
                             "Windows build does not have yet");
    }
    // A build with the store refuses none of them here.
    EXPECT_EQ(job::StoreRefusal(c.operation, c.given, true), "");
  }
}

// Likewise a build without ports and plug events (Windows, for now): the options that wait for
// parts or choose them by port are refused by name, the rest let through.
TEST(PortRefusal, NamesWhatNeedsPortsAndLetsTheRestThrough) {
  struct PortCase {
    std::vector<std::string> given;
    const char* refused;  // null: let through
  };
  const PortCase cases[] = {
      {{"--port"}, "--port"},
      {{"--file", "--wait"}, "--wait"},
      {{"--loop", "--count"}, "--loop"},
      {{"--all", "--port"}, "--all"},
      {{"--simulate", "--sim-parts", "--sim-plug-ms"}, "--sim-parts"},
      {{"--simulate", "--sim-fault-every"}, "--sim-fault-every"},
      {{"--path", "--simulate", "--sim-count", "--timeout", "--json"}, nullptr},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.refused != nullptr ? c.refused : "let through");
    const std::string refusal = job::PortRefusal(c.given, false);
    if (c.refused == nullptr) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(refusal, std::string(c.refused) +
                             " needs the programmers' ports and plug events, which this Windows "
                             "build does not have yet");
    }
    EXPECT_EQ(job::PortRefusal(c.given, true), "");
  }
}

}  // namespace
