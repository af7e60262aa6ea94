// Which parts a simulated fixture plugs, and how each one answers: shared by the in-process
// plugger and dorvane-sim, so a line meets the same faults on either.
#pragma once

#include "sim/programmer.h"

namespace sim {

struct PartPlan {
  unsigned parts = 1;       // per port
  unsigned plugMs = 50;     // before each part goes in, the first one too
  // Every Nth part plugged (counted over all ports, in the order they go in; the first parts
  // go into the ports in their order) is `faulty`; 0: every part is.
  unsigned faultEvery = 0;
};

// Whether the part plugged as number `plugged` (1 for the first) gets the fault options.
bool IsFaultyPart(const PartPlan& plan, unsigned plugged);

// `settings` without their faults: how a sound part answers.
ProgrammerSettings SoundPart(ProgrammerSettings settings);

}  // namespace sim
