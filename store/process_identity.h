// Which process holds a pending number, and whether it still runs: a pid alone could be a
// later process's, so its start time and the boot it ran in must match too.
#pragma once

#include "store/store.h"

namespace station {

ProcessIdentity ThisProcess();

// Whether `process` (of this host) still runs; false for a zombie, which does no more work.
bool IsRunning(const ProcessIdentity& process);

// The process `pid` as it runs now; its start time 0 when there is none.
ProcessIdentity ProcessWithId(long pid);

}  // namespace station
