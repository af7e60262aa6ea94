// The simulated bus as an interface provider: enumeration, queries and opens.
#include <gtest/gtest.h>

#include <functional>

#include "sim_link.h"

namespace sim_test {
namespace {

using platform::hid::InterfaceInfo;

// Paths are "sim:" plus an index given in the order of adding, across all four kinds. ListCalls
// counts only calls to List: here it counts the empty List before adding and the one compared with
// `added`.
TEST(Bus, ListsItsInterfacesInTheOrderAddedAndCountsEnumerations) {
  sim::Programmer programmer;
  sim::SimulatedBus bus;
  EXPECT_EQ(bus.ListCalls(), 0);
  EXPECT_TRUE(bus.List().empty());
  const std::vector<std::string> added{bus.AddUnopenable(), bus.Add(programmer),
                                       bus.AddUnqueryable(), bus.AddOther(0x1111, 0x2222)};
  EXPECT_EQ(added, (std::vector<std::string>{"sim:0", "sim:1", "sim:2", "sim:3"}));
  EXPECT_EQ(bus.List(), added);
  EXPECT_EQ(bus.ListCalls(), 2);
}

// Identity and report lengths come from the settings. The usage page 0xFF00, usage 1 and zero
// feature length are what the programmer reports when the settings leave them alone.
TEST(Bus, ReportsTheProgrammersIdentityAndReportLengths) {
  sim::ProgrammerSettings settings;
  settings.vendorId = 0x1234;
  settings.productId = 0x5678;
  settings.versionNumber = 0x0203;
  settings.inputReportLength = 32;
  settings.outputReportLength = 48;
  sim::Programmer programmer(settings);
  sim::SimulatedBus bus;
  const std::string path = bus.Add(programmer);

  InterfaceInfo info;
  ASSERT_TRUE(bus.Query(path, info));
  EXPECT_EQ(info.path, path);
  EXPECT_TRUE(info.attributesReadable);
  EXPECT_EQ(info.vendorId, 0x1234);
  EXPECT_EQ(info.productId, 0x5678);
  EXPECT_EQ(info.versionNumber, 0x0203);
  EXPECT_TRUE(info.capsKnown);
  EXPECT_EQ(info.usagePage, 0xFF00);
  EXPECT_EQ(info.usage, 1);
  EXPECT_EQ(info.inputReportLength, 32);
  EXPECT_EQ(info.outputReportLength, 48);
  EXPECT_EQ(info.featureReportLength, 0);
}

// `open` is the result expected for both the write and the read direction; the identity fields are
// only checked when `attributesReadable` is set.
struct StandInCase {
  const char* name;
  std::function<std::string(sim::SimulatedBus&)> add;
  bool queryable;
  bool attributesReadable;
  std::uint16_t vendorId;
  std::uint16_t productId;
  OpenResult open;
};

class StandIns : public ::testing::TestWithParam<StandInCase> {};

TEST_P(StandIns, AnswerQueriesAndOpensAsTheirKindDoes) {
  const StandInCase& c = GetParam();
  sim::SimulatedBus bus;
  const std::string path = c.add(bus);

  InterfaceInfo info;
  ASSERT_EQ(bus.Query(path, info), c.queryable);
  if (c.queryable) {
    EXPECT_EQ(info.attributesReadable, c.attributesReadable);
    if (c.attributesReadable) {
      EXPECT_EQ(info.vendorId, c.vendorId);
      EXPECT_EQ(info.productId, c.productId);
    }
  }
  for (bool forWrite : {true, false}) {
    OpenResult result = OpenResult::Opened;
    // Open reports its outcome through `result`; the connection is non-null exactly when that
    // outcome is Opened.
    const auto connection = bus.Open(path, forWrite, result);
    EXPECT_EQ(result, c.open);
    ASSERT_EQ(connection != nullptr, c.open == OpenResult::Opened);
    if (!connection) continue;
    // Takes what is written and never answers.
    if (forWrite) {
      const Bytes report = Command(kRead, 0xA0, 0, 0, 1);
      EXPECT_TRUE(connection->Write(report.data(), report.size()));
    } else {
      EXPECT_EQ(Poll(*connection).status, ReadStatus::Stopped);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StandIns,
    ::testing::Values(
        StandInCase{"unopenable", [](sim::SimulatedBus& bus) { return bus.AddUnopenable(); },
                    false, false, 0, 0, OpenResult::AccessDenied},
        StandInCase{"unqueryable", [](sim::SimulatedBus& bus) { return bus.AddUnqueryable(); },
                    true, false, 0, 0, OpenResult::Opened},
        StandInCase{"other",
                    [](sim::SimulatedBus& bus) { return bus.AddOther(0x1111, 0x2222); }, true,
                    true, 0x1111, 0x2222, OpenResult::Opened},
        StandInCase{"absent",
                    [](sim::SimulatedBus& bus) {
                      // The only interface is sim:0, so sim:1 names nothing: the query fails and
                      // Open gives NotFound.
                      bus.AddOther(0x1111, 0x2222);
                      return std::string("sim:1");
                    },
                    false, false, 0, 0, OpenResult::NotFound}),
    CaseName());

// Both connections keep working after the bus and the programmer are destroyed. A read request at
// device byte 0xA2, which is block 1, address 0, still gets a reply. Its first data byte, at index
// 3, matches the seeded pattern at 0x100.
TEST(Bus, ConnectionsOutliveTheBusAndTheProgrammer) {
  auto programmer = std::make_unique<sim::Programmer>(Seeded());
  auto bus = std::make_unique<sim::SimulatedBus>();
  const std::string path = bus->Add(*programmer);
  OpenResult result = OpenResult::Failed;
  auto writer = bus->Open(path, true, result);
  auto reader = bus->Open(path, false, result);
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  bus.reset();
  programmer.reset();

  const Bytes report = Command(kRead, 0xA2, 0x00, 0x00, 1);
  ASSERT_TRUE(writer->Write(report.data(), report.size()));
  const Reply reply = Poll(*reader);
  ASSERT_EQ(reply.status, ReadStatus::Report);
  EXPECT_EQ(reply.bytes[3], Pattern()[0x100]);
}

}  // namespace
}  // namespace sim_test
