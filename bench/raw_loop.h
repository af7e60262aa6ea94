// The floor: exactly the report exchanges of an operation, straight over the simulated
// connection, on one thread with blocking reads. Nothing Dorvane adds is in it.
#pragma once

#include <cstdint>

#include "sim/bus.h"
#include "sim/programmer.h"

namespace bench {

enum class RawOperation { Read, Write, Program };

// Runs the operation over 0x000-0x3FF against the programmer behind `path` on `bus`; the number
// of requests it made, 0 when the link failed.
unsigned RunRawLoop(sim::SimulatedBus& bus, const std::string& path, RawOperation operation);

}  // namespace bench
