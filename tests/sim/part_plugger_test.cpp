// Parts plugged one after another: what the plugger holds on to, and which parts are faulty.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/part_plugger.h"
#include "sim_link.h"

namespace sim_test {
namespace {

using Clock = std::chrono::steady_clock;

struct TakenPart {
  std::weak_ptr<sim::Programmer> part;
  sim::ProgrammerSettings settings;
};

// Acts as the host of a one-port fixture: waits for each part, sends it one request, lets go of
// it and waits until it has been pulled. Gives up (and fails) after 20 s without a change.
std::vector<TakenPart> TakeParts(sim::SimulatedBus& bus, sim::PartPlugger& plugger,
                                 unsigned count) {
  std::vector<TakenPart> taken;
  std::string error;
  const auto watch = bus.Watch(error);
  const auto changed = [&] { return watch->Wait(Clock::now() + std::chrono::seconds(20)); };
  while (taken.size() < count) {
    std::vector<std::shared_ptr<sim::Programmer>> parts = plugger.Parts();
    std::vector<std::string> paths = bus.List();
    if (parts.empty() || paths.empty()) {
      if (!changed()) {
        ADD_FAILURE() << "no part was plugged";
        return taken;
      }
      continue;
    }
    taken.push_back({parts.front(), parts.front()->Settings()});
    {
      OpenResult result = OpenResult::Failed;
      const std::unique_ptr<Connection> writer = bus.Open(paths.front(), true, result);
      EXPECT_NE(writer, nullptr);
      if (writer) writer->Write(Command(kRead, 0xA0, 0, 0, 1).data(), sim::kReportLength);
    }
    // Closing the channel ended the part's pass: the plugger pulls it.
    const std::weak_ptr<sim::Programmer> current = parts.front();
    parts.clear();
    const auto stillIn = [&] {
      const std::vector<std::shared_ptr<sim::Programmer>> now = plugger.Parts();
      return !now.empty() && now.front() == current.lock();
    };
    while (stillIn()) {
      if (!changed()) {
        ADD_FAILURE() << "the part was not pulled";
        return taken;
      }
    }
  }
  return taken;
}

TEST(PartPlugger, LetsGoOfEveryPartItHasPulled) {
  sim::SimulatedBus bus;
  sim::PartPlugger plugger(bus, {"sim-0"}, {}, sim::ProgrammerSettings{},
                           sim::PartPlan{5, 0, 1000});
  const std::vector<TakenPart> taken = TakeParts(bus, plugger, 5);
  ASSERT_EQ(taken.size(), 5u);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_TRUE(taken[i].part.expired()) << "part " << i << " is still held";
  }
  EXPECT_TRUE(plugger.Parts().empty());
  EXPECT_EQ(plugger.Plugged(), 5u);
}

// Every second part is faulty; given several faults, they take them in turn.
TEST(PartPlugger, GivesTheFaultyPartsTheirFaultsInTurn) {
  sim::ProgrammerSettings silent;
  silent.silent = true;
  sim::ProgrammerSettings writeProtected;
  writeProtected.writeProtected = true;
  sim::ProgrammerSettings shortReplies;
  shortReplies.replyLength = 3;
  sim::SimulatedBus bus;
  sim::PartPlugger plugger(bus, {"sim-0"}, {}, {silent, writeProtected, shortReplies},
                           sim::PartPlan{8, 0, 2});
  const std::vector<TakenPart> taken = TakeParts(bus, plugger, 8);
  ASSERT_EQ(taken.size(), 8u);
  const char* const expected[] = {"good", "silent", "good", "write-protected",
                                  "good", "short",  "good", "silent"};
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const sim::ProgrammerSettings& s = taken[i].settings;
    const char* fault = s.silent                 ? "silent"
                        : s.writeProtected       ? "write-protected"
                        : s.replyLength == 3u    ? "short"
                        : !s.replyLength         ? "good"
                                                 : "other";
    EXPECT_STREQ(fault, expected[i]) << "part " << i + 1;
  }
}

}  // namespace
}  // namespace sim_test
