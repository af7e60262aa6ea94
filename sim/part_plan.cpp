/*
 * Picks which plugged parts take the fault settings, and strips the faults from a settings copy
 * for a sound part.
 */
#include "sim/part_plan.h"

namespace sim {

bool IsFaultyPart(const PartPlan& plan, unsigned plugged) {
  return plan.faultEvery == 0 || plugged % plan.faultEvery == 0;
}

ProgrammerSettings SoundPart(ProgrammerSettings settings) {
  settings.silent = false;
  settings.writeProtected = false;
  settings.unplugAfterReports.reset();
  settings.replyLength.reset();
  return settings;
}

}  // namespace sim
