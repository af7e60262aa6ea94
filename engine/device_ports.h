// Ports: the name of the socket a programmer is plugged into, which stays the same when a part
// is unplugged and the next one plugged in (its path does not: hidraw numbers are reused).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::hid {
class Provider;
}

namespace engine {

// Where ports and plug events come from: the system's hidraw devices or the simulated
// programmer; on Windows the simulated one alone, null without it.
platform::hid::Provider* PortProvider();

// The port of the interface at `path`; empty when it has none or is not present.
std::string PortOf(const std::string& path);

struct PortedPath {
  std::string path;
  std::string port;
  std::string instance;  // this plug of the device (see InterfaceInfo); may be empty
};

// The interfaces with these IDs, in the order the device link searches them, with their ports;
// with `ports` given, only those at one of them.
std::vector<PortedPath> ProgrammersAt(std::uint16_t vendorId, std::uint16_t productId,
                                      const std::vector<std::string>& ports = {});

// "sim-0", "sim-0, sim-1": the ports as a message names them.
std::string PortList(const std::vector<std::string>& ports);

}  // namespace engine
