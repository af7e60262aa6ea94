// The ports and plug events a station waits on (--port, --wait, --loop, --all and the simulated
// parts that come and go) are Linux's uevents and hidraw paths; a build without them refuses
// those options, naming them, until the Windows side learns its devices' locations and arrivals.
#pragma once

#include <string>
#include <vector>

namespace job {

#ifdef _WIN32
inline constexpr bool kPortsBuilt = false;
#else
inline constexpr bool kPortsBuilt = true;
#endif

// In a build without ports: the refusal of the first option in `given` that needs them; else
// empty.
std::string PortRefusal(const std::vector<std::string>& given, bool portsBuilt);

}  // namespace job
