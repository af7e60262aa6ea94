/*
 * Finds ports for interface paths through the port provider and filters programmers by port. The
 * paths come from the device list's ID search, and the provider's Query fills each one's port and
 * plug instance.
 */
#include "engine/device_ports.h"

#include <algorithm>

#include "engine/device_list.h"
#include "platform/hid/provider.h"

namespace engine {

platform::hid::Provider* PortProvider() {
#ifdef _WIN32
  // The system's devices tell no port to this build yet.
  return platform::hid::RegisteredProvider();
#else
  return &platform::hid::ActiveProvider();
#endif
}

std::string PortOf(const std::string& path) {
  platform::hid::Provider* const provider = PortProvider();
  platform::hid::InterfaceInfo info;
  // No provider, or a path the provider does not know, gives an empty port.
  if (provider == nullptr || !provider->Query(path, info)) return {};
  return info.port;
}

std::vector<PortedPath> ProgrammersAt(std::uint16_t vendorId, std::uint16_t productId,
                                      const std::vector<std::string>& ports) {
  std::vector<PortedPath> found;
  platform::hid::Provider* const provider = PortProvider();
  for (const std::string& path : PathsWithIds(vendorId, productId)) {
    platform::hid::InterfaceInfo info;
    // An unknown interface keeps an empty port and instance; with ports given, it is kept only
    // when one of them is empty.
    if (provider == nullptr || !provider->Query(path, info)) info = {};
    if (!ports.empty() && std::find(ports.begin(), ports.end(), info.port) == ports.end()) {
      continue;
    }
    found.push_back({path, std::move(info.port), std::move(info.instance)});
  }
  return found;
}

std::string PortList(const std::vector<std::string>& ports) {
  std::string text;
  // The separator goes only before the second and later ports, so an empty list gives an empty
  // string.
  for (const std::string& port : ports) text += (text.empty() ? "" : ", ") + port;
  return text;
}

}  // namespace engine
