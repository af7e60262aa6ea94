// Which parts of a simulated fixture get the faults, and what a sound part keeps: the same for
// the in-process ports and for dorvane-sim's.
#include <gtest/gtest.h>

#include <vector>

#include "sim/part_plan.h"

namespace sim_test {
namespace {

TEST(PartPlan, TheFaultsGoToEveryNthPartPlugged) {
  const struct {
    unsigned faultEvery;
    std::vector<unsigned> faulty;  // of the parts 1 to 7
  } cases[] = {
      {0, {1, 2, 3, 4, 5, 6, 7}},
      {1, {1, 2, 3, 4, 5, 6, 7}},
      {3, {3, 6}},
      {7, {7}},
      {8, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faultEvery);
    sim::PartPlan plan;
    plan.faultEvery = c.faultEvery;
    std::vector<unsigned> faulty;
    for (unsigned part = 1; part <= 7; ++part) {
      if (sim::IsFaultyPart(plan, part)) faulty.push_back(part);
    }
    EXPECT_EQ(faulty, c.faulty);
  }
}

TEST(PartPlan, ASoundPartLosesTheFaultsAndKeepsTheRest) {
  sim::ProgrammerSettings faulty;
  faulty.silent = true;
  faulty.writeProtected = true;
  faulty.unplugAfterReports = 20;
  faulty.fill = 0x00;
  faulty.seed = sim::EepromImage{};
  faulty.seed->fill(0x5A);
  faulty.reportDelayMs = 3;
  faulty.vendorId = 0xABCD;

  const sim::ProgrammerSettings sound = sim::SoundPart(faulty);
  EXPECT_FALSE(sound.silent);
  EXPECT_FALSE(sound.writeProtected);
  EXPECT_FALSE(sound.unplugAfterReports.has_value());
  EXPECT_EQ(sound.fill, 0x00);
  EXPECT_EQ(sound.seed, faulty.seed);
  EXPECT_EQ(sound.reportDelayMs, 3u);
  EXPECT_EQ(sound.vendorId, 0xABCD);
}

}  // namespace
}  // namespace sim_test
